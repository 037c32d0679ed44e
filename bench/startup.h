#ifndef GLSLPAD_BENCH_STARTUP_H
#define GLSLPAD_BENCH_STARTUP_H

#include <string>
#include <vector>

// The program's own start-up, as main runs it, ending once the first frame has been presented.
int runStartupChild(char* programName);

// Wall time of whole processes, from spawn to exit, in milliseconds.
struct StartupTimes {
    std::vector<double> ours;
    std::vector<double> compared; // the --startup-compare program, run alternately with ours
    bool failed = false;
};

// Runs `self --assets=ASSETS --startup-child` (and `compare`, when not empty) `runs` times after `warmups`
// untimed runs, alternating the two so that both see the same machine load.
StartupTimes timeStartup(const std::string& self, const std::string& assets, const std::string& compare,
                         int warmups, int runs);

// The peak resident set, in KB, of one `self --assets=ASSETS --startup-child`; -1 on failure.
// The figure is the child's own: it is spawned before this process has held much memory.
// Prints "window WxH": the size of the benchmark's window, whose viewport is held at 640 x 480.
int printWindowSize(char* programName);

double startupPeakResidentKb(const std::string& self, const std::string& assets);
// The same of glslpad_floor's start-up on the start-up's images.
double floorPeakResidentKb(const std::string& floor, const std::string& assets);

// Has `self --write-image=SIDE,PATH` write a SIDE x SIDE PNG, so that this process never holds
// the picture and the peak of the children it spawns later stays theirs.
bool writeImageInChild(const std::string& self, int side, const std::string& path);

#endif
