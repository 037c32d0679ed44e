/*
 * Measures whole programs from outside and holds the start-up that is measured. run() spawns a
 * command, waits for its end and returns its wall time and peak memory; timeStartup keeps the
 * times, the two peak functions the memory, and writeImageInChild only whether it succeeded. A
 * negative time means failure throughout. runStartupChild and printWindowSize each make their own
 * QApplication, so the calling process must not have one yet.
 */
#include "startup.h"

#include "figures.h"
#include "firstframe.h"
#include "mainwindow.h"
#include "summary.h"

#include <QApplication>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int runStartupChild(char* programName)
{
    // main's sequence with the default start-up names; the only addition is the exit after the
    // first frame.
    int argc = 1;
    // Only the program's name is passed on, so the benchmark's own options cannot change the
    // start-up names.
    char* argv[] = {programName, nullptr};
    QApplication app(argc, argv);
    const StartupNames names = startupNamesFromArguments(argc, argv);
    Window window(names.shader, names.tex2D, names.cubePrefix);
    // Made before the window is shown, so that the first frame cannot pass unseen.
    FrameWatcher exitAfterFirstFrame(window.glWidget, FrameWatcher::OnFirstFrame::QuitEventLoop);
    showAtStartupSize(window);
    return app.exec();
}

int printWindowSize(char* programName)
{
    int argc = 1;
    char* argv[] = {programName, nullptr};
    QApplication app(argc, argv);
    // Needs the QApplication above; its problem is checked before the size is asked for.
    BenchSession session;
    if (!session.problem().isEmpty()) {
        std::fprintf(stderr, "glslpad_bench: %s\n", qPrintable(session.problem()));
        return 1;
    }
    const QSize size = session.windowSize();
    std::printf("window %dx%d\n", size.width(), size.height());
    return 0;
}

namespace {
struct Run {
    double ms = -1.0;         // wall time, -1 when the program failed
    double peakResidentKb = 0; // the most memory it held at once
};

// Runs one program to its end with its output discarded.
Run run(const std::vector<std::string>& command)
{
    // The pointers refer to the strings in `command`, which outlives the spawn. Its first word
    // must be a path, since posix_spawn does not search the PATH.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // Taken before the spawn, so that creating the process counts.
    const double start = nowMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    struct rusage usage = {};
    // wait4 gives the usage of this one child; RUSAGE_CHILDREN would give the largest peak among
    // all children waited for so far.
    const bool ended = spawned == 0 && wait4(pid, &status, 0, &usage) == pid;
    Run result;
    const double elapsed = nowMs() - start;
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn, a signal or a non-zero exit status leaves ms at -1.
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.ms = elapsed;
        result.peakResidentKb = double(usage.ru_maxrss); // kilobytes on Linux
    }
    return result;
}

double timedRun(const std::vector<std::string>& command)
{
    return run(command).ms;
}
} // namespace

StartupTimes timeStartup(const std::string& self, const std::string& assets, const std::string& compare,
                         int warmups, int runs)
{
    StartupTimes times;
    const std::vector<std::string> ours = {self, "--assets=" + assets, "--startup-child"};
    const std::vector<std::string> theirs = {compare};
    // With 2 warm-ups and 5 runs there are seven rounds, and rounds 2 to 6 are kept.
    for (int i = 0; i < warmups + runs; ++i) {
        const double ourTime = timedRun(ours);
        // Without a program to compare, 0.0 passes the failure check and is not stored.
        const double theirTime = compare.empty() ? 0.0 : timedRun(theirs);
        if (ourTime < 0 || theirTime < 0) {
            // A failed warm-up ends the series too. Times already kept stay in the lists, so
            // `failed` must be looked at first.
            times.failed = true;
            return times;
        }
        if (i < warmups)
            continue;
        times.ours.push_back(ourTime);
        if (!compare.empty())
            times.compared.push_back(theirTime);
    }
    return times;
}

double startupPeakResidentKb(const std::string& self, const std::string& assets)
{
    const Run startup = run({self, "--assets=" + assets, "--startup-child"});
    // A failed run leaves the peak at 0, which could pass for a figure, so it becomes -1 here.
    return startup.ms < 0 ? -1.0 : startup.peakResidentKb;
}

double floorPeakResidentKb(const std::string& floor, const std::string& assets)
{
    const Run startup = run({floor, "--startup", "--images=" + assets});
    return startup.ms < 0 ? -1.0 : startup.peakResidentKb;
}

// Side and path travel as one argument, such as --write-image=64,out.png; the exit status alone
// decides the result.
bool writeImageInChild(const std::string& self, int side, const std::string& path)
{
    return run({self, "--write-image=" + std::to_string(side) + "," + path}).ms >= 0;
}
