#ifndef GLSLPAD_BENCH_COUNTING_H
#define GLSLPAD_BENCH_COUNTING_H

#include <string>

// The frames each count of a frame covers, after the warm-up frames.
constexpr int countedFrames = 10;

// The most that glslpad --render of the default scene may cost beside the window's start-up to its
// first frame (cg.render.over_startup).
constexpr double renderOverStartupLimit = 0.9;

// The most that a count may exceed the bench's own floor by (0: no limit): the start-up over the
// bare start plus the least work for its images (floor.assets), the cube's frame over the bare
// viewport's frame; and --render over the start-up.
struct FloorLimits {
    double startup = 0.0;
    double frameCube = 0.0;
    double renderOverStartup = renderOverStartupLimit;
};

// Runs every piece of work of the benchmark (with the assets of the folder `assets`) and of its
// floor (glslpad_floor, beside this program) under valgrind's callgrind, each in a process of its
// own and all at once (counts do not depend on load), and prints one line per piece:
// "cg.<piece>.<unit> median min max" over `repetitions` processes each, then the ratios to the
// floor that can be taken: "cg.startup.over_floor R", "cg.frame.cube.over_floor R".
// The callgrind files go to `keepIn` when it is not empty (for callgrind_annotate), else to a
// temporary folder. `only`, when not empty, is ",piece,...," and counts those pieces alone
// ("startup" is the whole start-up process, "floor.startup" and "floor.frame.cube" the floor's,
// "render", "check.gallery", "check.pairs50" and "check.pairs100" the whole processes of
// glslpad --render and --check), then "cg.render.over_startup R" and, for --check, the count of
// each of the 50 pairs more, "cg.check.instr_per_pair N", beside the mean over the first 50.
// Returns 1 when a count failed or a ratio exceeds its limit.
int countAllPieces(const std::string& self, const std::string& assets, int repetitions,
                   const std::string& keepIn, const std::string& only, const FloorLimits& limits);

#endif
