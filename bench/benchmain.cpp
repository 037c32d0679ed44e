// glslpad_bench: the figures of glslpad's own start-up, frames, shader build, texture choice,
// idle load and memory growth, one line per figure: "key median min max". See README.md.
#include "counting.h"
#include "figures.h"
#include "startup.h"
#include "summary.h"

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
struct Options {
    std::string assets = GLSLPAD_SOURCE_DIR;
    std::string startupCompare;
    std::string callgrindPiece;
    std::string only;
    std::string countOutputs;
    int startupRuns = 30;
    int frameRounds = 5;
    int framesPerRound = 40;
    int runs = 20;
    int idleRepetitions = 3;
    double idleSeconds = 10.0;
    int countRepetitions = 1;
    bool count = false;
    bool startupChild = false;
};

const char* const usage =
    "usage: glslpad_bench [--assets=DIR] [--only=KEY,...] [--startup-runs=N] [--startup-compare=PROGRAM]\n"
    "                     [--runs=N] [--idle-seconds=S] [--idle-reps=N]\n"
    "       glslpad_bench --count [--only=PIECE,...] [--count-reps=N] [--count-out=DIR]   instruction counts\n"
    "                     under callgrind\n"
    "       glslpad_bench --callgrind=PIECE           one piece, run by --count under valgrind\n"
    "       glslpad_bench --startup-child             the program's start-up up to its first frame\n";

bool parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&a](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? a.c_str() + n : nullptr;
        };
        if (const char* v = value("--assets="))
            o->assets = v;
        else if (const char* v = value("--only="))
            o->only = "," + std::string(v) + ",";
        else if (const char* v = value("--startup-runs="))
            o->startupRuns = std::atoi(v);
        else if (const char* v = value("--startup-compare="))
            o->startupCompare = v;
        else if (const char* v = value("--runs="))
            o->runs = std::atoi(v);
        else if (const char* v = value("--idle-seconds="))
            o->idleSeconds = std::atof(v);
        else if (const char* v = value("--idle-reps="))
            o->idleRepetitions = std::atoi(v);
        else if (const char* v = value("--count-reps="))
            o->countRepetitions = std::atoi(v);
        else if (const char* v = value("--count-out="))
            o->countOutputs = v;
        else if (const char* v = value("--callgrind="))
            o->callgrindPiece = v;
        else if (a == "--count")
            o->count = true;
        else if (a == "--startup-child")
            o->startupChild = true;
        else
            return false;
    }
    return o->startupRuns > 0 && o->runs > 0 && o->idleRepetitions > 0 && o->countRepetitions > 0;
}

bool wanted(const Options& o, const char* key)
{
    return o.only.empty() || o.only.find("," + std::string(key) + ",") != std::string::npos;
}

std::string selfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

std::string workingDirectory()
{
    char path[4096];
    return getcwd(path, sizeof path) ? std::string(path) : std::string(".");
}

int measureStartup(const Options& o)
{
    const StartupTimes times = timeStartup(selfPath(), workingDirectory(), o.startupCompare, 3, o.startupRuns);
    if (times.failed) {
        std::fprintf(stderr, "glslpad_bench: a start-up run failed\n");
        return 1;
    }
    printFigure("startup", summarize(times.ours));
    if (!o.startupCompare.empty())
        printFigure("startup.compare", summarize(times.compared));
    return 0;
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "unset";
}

void printConditions()
{
    printNote(("milliseconds, idle_cpu in CPU seconds; viewport 640 x 480; LP_NUM_THREADS="
               + environmentValue("LP_NUM_THREADS") + " MESA_SHADER_CACHE_DISABLE="
               + environmentValue("MESA_SHADER_CACHE_DISABLE"))
                  .c_str());
}

void measureSession(BenchSession& session, const Options& o)
{
    const struct {
        const char* key;
        BenchSession::Object object;
    } objects[] = {
        {"frame.cube", BenchSession::Cube},
        {"frame.sphere", BenchSession::Sphere},
        {"frame.teapot", BenchSession::Teapot},
    };
    std::vector<BenchSession::Object> chosen;
    std::vector<const char*> keys;
    for (const auto& object : objects) {
        if (wanted(o, object.key)) {
            chosen.push_back(object.object);
            keys.push_back(object.key);
        }
    }
    if (!chosen.empty()) {
        const auto times = session.interleavedFrames(chosen, o.frameRounds, o.framesPerRound);
        for (size_t k = 0; k < keys.size(); ++k)
            printFigure(keys[k], summarize(times[k]));
    }
    if (wanted(o, "validate"))
        printFigure("validate", summarize(timePiece(session.validate(), 2, o.runs)));
    if (wanted(o, "texture_pick"))
        printFigure("texture_pick", summarize(timePiece(session.texturePick(), 2, o.runs)));
    if (wanted(o, "floor.assets"))
        printFigure("floor.assets", summarize(timePiece(session.assetsFloor(), 2, o.runs)));
    if (wanted(o, "idle_cpu")) {
        std::vector<double> cpu;
        for (int i = 0; i < o.idleRepetitions; ++i)
            cpu.push_back(session.idleCpuSeconds(o.idleSeconds));
        printFigure("idle_cpu", summarize(cpu));
    }
    if (wanted(o, "rss_growth_kb")) {
        const double after10 = session.residentKbAfterPicks(10);
        const double after1000 = session.residentKbAfterPicks(990);
        printFigure("rss_growth_kb", summarize({after1000 - after10}));
    }
}

// One piece under callgrind: warm-up runs, then instrumentation around the measured runs only.
int countOnePiece(BenchSession& session, const std::string& piece)
{
    int units = 0;
    if (piece.rfind("frame.", 0) == 0) {
        const std::string name = piece.substr(6);
        const auto object = name == "cube" ? BenchSession::Cube
            : name == "sphere"             ? BenchSession::Sphere
                                           : BenchSession::Teapot;
        if (name != "cube" && name != "sphere" && name != "teapot")
            return 2;
        units = 10;
        countPiece(session.frame(object), BenchSession::warmupFrames, units);
    } else if (piece == "validate" || piece == "texture_pick" || piece == "floor.assets") {
        units = 5;
        const Piece work = piece == "validate" ? session.validate()
            : piece == "texture_pick"          ? session.texturePick()
                                               : session.assetsFloor();
        countPiece(work, 2, units);
    } else if (piece == "idle") {
        // Everything the event loop does between and during the timer's ticks, per tick.
        units = session.runTicking(3.0, startCounting, stopCounting);
    } else {
        return 2;
    }
    std::printf("callgrind.units %d\n", units);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // Paths on the command line mean what they meant before the change of directory.
    if (!o.countOutputs.empty())
        o.countOutputs = std::filesystem::absolute(o.countOutputs).string();
    if (!o.startupCompare.empty())
        o.startupCompare = std::filesystem::absolute(o.startupCompare).string();
    if (chdir(o.assets.c_str()) != 0) {
        std::perror(o.assets.c_str());
        return 1;
    }
    if (o.startupChild)
        return runStartupChild(argv[0]);
    if (o.count)
        return countAllPieces(selfPath(), workingDirectory(), o.countRepetitions, o.countOutputs, o.only);

    if (o.callgrindPiece.empty())
        printConditions();
    if (o.callgrindPiece.empty() && wanted(o, "startup") && measureStartup(o) != 0)
        return 1;

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    BenchSession session;
    if (!session.problem().isEmpty()) {
        std::fprintf(stderr, "glslpad_bench: %s\n", qPrintable(session.problem()));
        return 1;
    }
    if (!o.callgrindPiece.empty())
        return countOnePiece(session, o.callgrindPiece);
    measureSession(session, o);
    return 0;
}
