#ifndef GLSLPAD_BENCH_COUNTING_H
#define GLSLPAD_BENCH_COUNTING_H

#include <string>

// Runs every piece of work of the benchmark (with the assets of the folder `assets`) under valgrind's callgrind, each in a process of its
// own and all at once (counts do not depend on load), and prints one line per piece:
// "cg.<piece>.<unit> median min max" over `repetitions` processes each.
// The callgrind files go to `keepIn` when it is not empty (for callgrind_annotate), else to a
// temporary folder. `only`, when not empty, is ",piece,...," and counts those pieces alone
// ("startup" is the whole start-up process).
int countAllPieces(const std::string& self, const std::string& assets, int repetitions,
                   const std::string& keepIn, const std::string& only);

#endif
