#ifndef GLSLPAD_BENCH_COUNTING_H
#define GLSLPAD_BENCH_COUNTING_H

#include <string>

// Runs every piece of work of the benchmark under valgrind's callgrind, each in a process of its
// own and all at once (counts do not depend on load), and prints one line per piece:
// "cg.<piece>.<unit> median min max" over `repetitions` processes each.
int countAllPieces(const std::string& self, int repetitions);

#endif
