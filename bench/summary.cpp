/*
 * Turns samples into printed figures and reads the clocks and memory counters they come from.
 * Sampling functions return plain doubles, so a caller subtracts two readings of a clock, collects
 * the differences and passes them through summarize to printFigure.
 */
#include "summary.h"

#include "glcompat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

Summary summarize(std::vector<double> samples)
{
    Summary s;
    // No samples give a summary of zeros.
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    // For 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5.
    s.median = n % 2 ? samples[n / 2] : 0.5 * (samples[n / 2 - 1] + samples[n / 2]);
    s.min = samples.front();
    s.max = samples.back();
    return s;
}

namespace {
// Four significant digits, but whole numbers (instruction counts, kilobytes) in full.
void printValue(double value)
{
    // With %.4g alone, 1234567 would print as 1.235e+06 and lose its last digits.
    if (value >= 1000.0 || value <= -1000.0)
        std::printf(" %.0f", value);
    else
        std::printf(" %.4g", value);
}
} // namespace

void printFigure(const char* key, const Summary& summary)
{
    std::printf("%s", key);
    printValue(summary.median);
    printValue(summary.min);
    printValue(summary.max);
    std::printf("\n");
    std::fflush(stdout);
}

void printNote(const char* text)
{
    std::printf("# %s\n", text);
    std::fflush(stdout);
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentKb()
{
    // The second field of statm is the resident set, in pages.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
            pages = 0;
        std::fclose(statm);
    }
    // With 4096-byte pages, 500 pages give 2000 KB; an unreadable statm gives 0.
    return double(pages) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void finishGl()
{
    glFinish();
}
