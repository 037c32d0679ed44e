#ifndef GLSLPAD_BENCH_SUMMARY_H
#define GLSLPAD_BENCH_SUMMARY_H

#include <vector>

// Median, least and greatest of a set of samples: what every figure line reports.
struct Summary {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

Summary summarize(std::vector<double> samples);

// One figure line: "key median min max".
void printFigure(const char* key, const Summary& summary);

// A line that explains the figures but is none itself.
void printNote(const char* text);

double nowMs();            // steady clock
double cpuSeconds();       // user + system time of the whole process, all threads
double residentKb();       // resident set size
void finishGl();           // waits until the GL has drawn everything sent so far

#endif
