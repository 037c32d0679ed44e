// glslpad_bench: the figures of glslpad's own start-up, frames, shader build, texture choice,
// idle load and memory growth, one line per figure: "key median min max". See README.md.
#include "commands.h"
#include "counting.h"
#include "figures.h"
#include "startup.h"
#include "summary.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <utility>

namespace {
struct Options {
    std::string assets = GLSLPAD_SOURCE_DIR;
    std::string startupCompare;
    std::string callgrindPiece;
    std::string only;
    std::string countOutputs;
    std::string pair = "shipped";
    bool noLimits = false;
    int startupWarmups = 3;
    int startupRuns = 30;
    int frameRounds = 5;
    int framesPerRound = 40;
    int warmups = 2;
    int runs = 20;
    int idleRepetitions = 3;
    double idleSeconds = 10.0;
    int firstPicks = 10;
    int laterPicks = 990;
    int largeImageSide = 16000;
    std::string writeImage;
    int countRepetitions = 1;
    bool count = false;
    bool smoke = false;
    bool startupChild = false;
    std::string commandChild; // "render" or "check": that command as glslpad's main runs it
    bool windowSize = false;
};

// Each figure once, with no warm-up run: shows in a few seconds that every piece runs to its end.
// With --count, one piece is counted (the cube's frame unless --only= names others).
void makeSmokeRun(Options* o)
{
    // Takes effect where --smoke stands among the arguments: a --runs=5 after it still counts, one
    // before it is overwritten.
    o->smoke = true;
    o->startupWarmups = 0;
    o->startupRuns = 1;
    o->frameRounds = 1;
    o->framesPerRound = 1;
    o->warmups = 0;
    o->runs = 1;
    o->idleRepetitions = 1;
    o->idleSeconds = 0.5;
    o->firstPicks = 1;
    o->laterPicks = 1;
    // The side is part of a printed key, so a smoke run reports startup_rss_peak_kb.image2048
    // where a full run reports image16000.
    o->largeImageSide = 2048;
}

const char* const usage =
    "usage: glslpad_bench [--assets=DIR] [--only=KEY,...] [--startup-runs=N] [--startup-compare=PROGRAM]\n"
    "                     [--runs=N] [--idle-seconds=S] [--idle-reps=N] [--large-image=SIDE]\n"
    "       glslpad_bench --count [--only=PIECE,...] [--count-reps=N] [--count-out=DIR]   instruction counts\n"
    "                     under callgrind\n"
    "       glslpad_bench --smoke [--only=...]         each figure once\n"
    "       glslpad_bench --smoke --count [--only=...] the start-up and the cube's frame counted with the\n"
    "                     floor's pair beside the floor: fails above 1.05 and 1.02 of it\n"
    "       --pair=floor                              the floor's Phong pair in place of shaders/phong.*\n"
    "       --no-limits                               with --count: ratios printed, none fails the count\n"
    "       glslpad_bench --callgrind=PIECE           one piece, run by --count under valgrind\n"
    "       glslpad_bench --startup-child             the program's start-up up to its first frame\n"
    "       glslpad_bench --render-child              glslpad --render of the default scene (640 x 480)\n"
    "       glslpad_bench --check-child               glslpad --check of the assets' pairs\n"
    "       glslpad_bench --window-size               prints the size of the window the figures are taken in\n"
    "       glslpad_bench --write-image=SIDE,PATH     writes a SIDE x SIDE PNG for --large-image\n";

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
        else if (const char* v = value("--large-image="))
            o->largeImageSide = std::atoi(v);
        else if (const char* v = value("--write-image="))
            o->writeImage = v;
        else if (const char* v = value("--idle-reps="))
            o->idleRepetitions = std::atoi(v);
        else if (const char* v = value("--count-reps="))
            o->countRepetitions = std::atoi(v);
        else if (const char* v = value("--count-out="))
            o->countOutputs = v;
        else if (const char* v = value("--pair="))
            o->pair = v;
        else if (const char* v = value("--callgrind="))
            o->callgrindPiece = v;
        else if (a == "--count")
            o->count = true;
        else if (a == "--no-limits")
            o->noLimits = true;
        else if (a == "--smoke")
            makeSmokeRun(o);
        else if (a == "--startup-child")
            o->startupChild = true;
        else if (a == "--render-child")
            o->commandChild = "render";
        else if (a == "--check-child")
            o->commandChild = "check";
        else if (a == "--window-size")
            o->windowSize = true;
        else
            return false;
    }
    return o->startupRuns > 0 && o->runs > 0 && o->idleRepetitions > 0 && o->countRepetitions > 0
        && o->largeImageSide > 0 && (o->pair == "shipped" || o->pair == "floor");
}

// glslpad --render of the default scene into a scratch folder, or glslpad --check of the assets'
// pairs, as glslpad's main runs them.
int runCommandChild(char* programName, const std::string& command)
{
    const QTemporaryDir scratch;
    const QByteArray picture = QFile::encodeName(scratch.filePath("render.png"));
    char renderOption[] = "--render";
    char checkOption[] = "--check";
    std::vector<char*> arguments = {programName};
    if (command == "render")
        arguments.insert(arguments.end(), {renderOption, const_cast<char*>(picture.constData())});
    else
        arguments.push_back(checkOption);
    arguments.push_back(nullptr);
    return Commands::run(int(arguments.size()) - 1, arguments.data());
}

bool wanted(const Options& o, const char* key)
{
    // The commas make whole keys match: in ",frame.cube,f5," the key "f5" is found, while "frame"
    // is not, because a dot follows it there.
    return o.only.empty() || o.only.find("," + std::string(key) + ",") != std::string::npos;
}

std::string selfPath()
{
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives an empty path.
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// glslpad_floor, built beside this program.
std::string floorPath()
{
    return (std::filesystem::path(selfPath()).parent_path() / "glslpad_floor").string();
}

std::string workingDirectory()
{
    // Once main() has made its AssetCopy, this names the private copy and no longer the --assets
    // folder. Children started with it therefore read the copied files.
    char path[4096];
    return getcwd(path, sizeof path) ? std::string(path) : std::string(".");
}

int measureStartup(const Options& o)
{
    // One call returns both series, and a failure discards both, so nothing is printed from a
    // series that broke off.
    const StartupTimes times =
        timeStartup(selfPath(), workingDirectory(), o.startupCompare, o.startupWarmups, o.startupRuns);
    if (times.failed) {
        std::fprintf(stderr, "glslpad_bench: a start-up run failed\n");
        return 1;
    }
    printFigure("startup", summarize(times.ours));
    if (!o.startupCompare.empty())
        printFigure("startup.compare", summarize(times.compared));
    return 0;
}

// A picture of one colour with a lighter square in the middle: it decodes to side x side pixels
// like any other, and its file stays small.
int writeImage(const std::string& sideAndPath)
{
    // Only the first comma separates, so the path may hold further ones: "2048,a,b.png" is side
    // 2048 and path "a,b.png".
    const size_t comma = sideAndPath.find(',');
    const int side = std::atoi(sideAndPath.substr(0, comma).c_str());
    if (comma == std::string::npos || side <= 0)
        return 2;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(140, 90, 40));
    // For a side of 16000 the square covers rows and columns 4000 to 11999. Below a side of 4 the
    // quarter is 0 and the lighter colour fills the whole picture.
    const int quarter = side / 4;
    for (int y = quarter; y < side - quarter; ++y) {
        // Format_RGB32 keeps each pixel in 32 bits, which is what lets a row be written as QRgb
        // values.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + quarter, row + side - quarter, qRgb(200, 160, 90));
    }
    // Quality 80 is zlib's fastest level: the file is written in seconds.
    return image.save(QString::fromStdString(sideAndPath.substr(comma + 1)), "PNG", 80) ? 0 : 1;
}

bool copyInto(const QDir& to, const QString& relativePath)
{
    // The same relative path is read from the working directory and written below the target.
    // QFile::copy neither creates folders nor replaces a file, so the caller makes the folders
    // first and copies into an empty place.
    return QFile::copy(relativePath, to.filePath(relativePath));
}

// The peak resident set of a start-up on the shipped assets, and of one whose 2D texture is a
// large picture instead of the crate, in a scratch copy of the start-up's assets.
int measureStartupMemory(const Options& o)
{
    const double crate = startupPeakResidentKb(selfPath(), workingDirectory());
    const double floor = floorPeakResidentKb(floorPath(), workingDirectory());
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    bool copied = scratch.isValid() && dir.mkpath("shaders") && dir.mkpath("textures");
    for (const char* path : {"shaders/phong.vs", "shaders/phong.fs"})
        copied = copied && copyInto(dir, path);
    for (const char* face : {"front", "back", "up", "down", "left", "right"})
        copied = copied && copyInto(dir, QString("textures/uffizi_%1.png").arg(face));
    const std::string large = dir.filePath("textures/crate.png").toStdString();
    if (!copied || !writeImageInChild(selfPath(), o.largeImageSide, large)) {
        std::fprintf(stderr, "glslpad_bench: the assets with a large image could not be written\n");
        return 1;
    }
    const double largeImage = startupPeakResidentKb(selfPath(), scratch.path().toStdString());
    if (crate < 0 || largeImage < 0 || floor < 0) {
        std::fprintf(stderr, "glslpad_bench: a start-up run failed\n");
        return 1;
    }
    printFigure("startup_rss_peak_kb", summarize({crate}));
    printFigure("startup_rss_peak_kb.floor", summarize({floor}));
    const std::string key = "startup_rss_peak_kb.image" + std::to_string(o.largeImageSide);
    printFigure(key.c_str(), summarize({largeImage}));
    return 0;
}

// A private copy of the working directory's shaders/ and textures/, made the working directory
// while it lives.
class AssetCopy
{
public:
    // The relative folders are read from the current directory, so main() must have entered the
    // assets folder before, and the change into the copy must come last. The object counts as
    // valid only after that change.
    AssetCopy()
    {
        namespace fs = std::filesystem;
        // mkdtemp replaces the six X in place, hence a writable string of its own. The member is
        // set only after success and so names only a folder that was really created.
        std::string pattern = (fs::temp_directory_path() / "glslpad-bench-assets.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("glslpad_bench: a folder for the copy of the assets");
            return;
        }
        folder = pattern;
        std::error_code error;
        for (const char* assets : {"shaders", "textures"})
            fs::copy(assets, fs::path(folder) / assets, fs::copy_options::recursive, error);
        if (error || chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "glslpad_bench: cannot copy the assets to %s\n", folder.c_str());
            return;
        }
        valid = true;
    }
    // An empty name means that no folder was made and nothing is to be removed. The error code
    // keeps a failed removal from throwing out of the destructor, which would end the program.
    ~AssetCopy()
    {
        std::error_code error;
        if (!folder.empty())
            std::filesystem::remove_all(folder, error);
    }
    // Two objects with the same folder would both remove it, the first while the other still works
    // in it.
    AssetCopy(const AssetCopy&) = delete;
    AssetCopy& operator=(const AssetCopy&) = delete;
    bool isValid() const { return valid; }

private:
    std::string folder;
    bool valid = false;
};

// What the test command allows over the floor: counts repeat to within a few tenths of a percent,
// so these catch a change that makes the start-up or the frame do more than it has to.
// The limits are set from the Qt 5 build. With Qt 6 ours over the floor moves with the toolkit's
// release, the floor being built with the same Qt: start-up 0.99 and frame 1.004 with Qt 6.4 on
// Debian 12, 1.09 and 1.07 with Qt 6.8 on Debian 13. There the ratios are printed, not checked.
#if QT_VERSION_MAJOR >= 6
constexpr double smokeStartupLimit = 0.0;
constexpr double smokeFrameCubeLimit = 0.0;
#else
constexpr double smokeStartupLimit = 1.05;
constexpr double smokeFrameCubeLimit = 1.02;
#endif

// The floor's Phong pair, written by glslpad_floor, in place of the shipped phong.* of the
// session's copy of the assets (the working directory).
bool useFloorPair()
{
    const std::string floor = floorPath();
    if (QProcess::execute(QString::fromStdString(floor), {"--write-pair=shaders"}) != 0) {
        std::fprintf(stderr, "glslpad_bench: %s could not write the floor's pair\n", floor.c_str());
        return false;
    }
    return true;
}

std::string environmentValue(const char* name)
{
    // A variable that is set but empty prints as empty, not as "unset".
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

// Measures what --only= asks for, each figure printed as soon as it is known. Returns 1 when the
// session could not measure a figure (it then prints none for it).
int measureSession(BenchSession& session, const Options& o)
{
    const auto print = [&session](const char* key, const std::vector<double>& samples) {
        if (!session.problem().isEmpty())
            return false;
        printFigure(key, summarize(samples));
        return true;
    };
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
        for (size_t k = 0; k < keys.size(); ++k) {
            if (!print(keys[k], times[k]))
                return 1;
        }
    }
    const struct {
        const char* key;
        Piece piece;
    } pieces[] = {
        {"validate", session.validate()},
        {"texture_pick", session.texturePick()},
        {"floor.assets", session.assetsFloor()},
        {"external_write", session.externalWrite()},
        {"f5", session.reloadKey()},
    };
    for (const auto& piece : pieces) {
        if (wanted(o, piece.key) && !print(piece.key, timePiece(piece.piece, o.warmups, o.runs)))
            return 1;
    }
    if (wanted(o, "idle_cpu")) {
        std::vector<double> cpu;
        for (int i = 0; i < o.idleRepetitions; ++i)
            cpu.push_back(session.idleCpuSeconds(o.idleSeconds));
        if (!print("idle_cpu", cpu))
            return 1;
    }
    if (wanted(o, "rss_growth_kb")) {
        const double afterFirst = session.residentKbAfterPicks(o.firstPicks);
        const double afterLater = session.residentKbAfterPicks(o.laterPicks);
        if (!print("rss_growth_kb", {afterLater - afterFirst}))
            return 1;
    }
    // Last: they draw pairs of their own. The panel of 500 rows first, before anything has
    // shown the uniforms dock: the rebuild while nothing is listed, the dock's first show, and
    // the rebuild that lists the rows again; the dock is then hidden again.
    if (wanted(o, "uniforms500")) {
        const Piece rebuild = session.rebuildWithUniforms(500);
        if (!print("uniforms500.build_unlisted", timePiece(rebuild, o.warmups, o.runs)))
            return 1;
        const double firstShow = session.firstShowOfUniformsMs(500);
        if (!print("uniforms500.first_show", {firstShow})
            || !print("uniforms500.build_listed", timePiece(rebuild, o.warmups, o.runs)))
            return 1;
        session.hideUniformsDock();
        session.buildShippedPairNext();
    }
    for (const auto& [key, set] : {std::pair<const char*, bool>{"idle_cpu.uniforms0", false},
                                   std::pair<const char*, bool>{"idle_cpu.uniforms16", true}}) {
        if (!wanted(o, key))
            continue;
        session.useUniformPair(16, set);
        std::vector<double> cpu;
        for (int i = 0; i < o.idleRepetitions && session.problem().isEmpty(); ++i)
            cpu.push_back(session.idleCpuSeconds(o.idleSeconds));
        if (!print(key, cpu))
            return 1;
        session.buildShippedPairNext();
    }
    return 0;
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
        units = countedFrames;
        countPiece(session.frame(object), BenchSession::warmupFrames, units);
    } else if (piece == "validate" || piece == "texture_pick" || piece == "floor.assets"
               || piece == "external_write" || piece == "f5") {
        units = 5;
        const Piece work = piece == "validate" ? session.validate()
            : piece == "texture_pick"          ? session.texturePick()
            : piece == "external_write"        ? session.externalWrite()
            : piece == "f5"                    ? session.reloadKey()
                                               : session.assetsFloor();
        countPiece(work, 2, units);
    } else if (piece == "idle" || piece == "idle.uniforms0" || piece == "idle.uniforms16") {
        // Everything the event loop does between and during the timer's ticks, per tick; with a
        // pair of 16 uniforms of its own, none of them set by the user or all of them.
        if (piece != "idle")
            session.useUniformPair(16, piece == "idle.uniforms16");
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
    if (!o.writeImage.empty())
        return writeImage(o.writeImage);
    if (o.startupChild)
        return runStartupChild(argv[0]);
    if (!o.commandChild.empty())
        return runCommandChild(argv[0], o.commandChild);
    if (o.windowSize)
        return printWindowSize(argv[0]);
    // One figure writes a shader file as another program would: the session works in a copy.
    const AssetCopy copy;
    if (!copy.isValid())
        return 1;
    // The smoke count is the check of the test command: ours with the floor's pair beside the floor.
    FloorLimits limits;
    if (o.count && o.smoke) {
        if (o.only.empty())
            o.only = ",startup,frame.cube,floor.startup,floor.frame.cube,floor.assets,";
        o.pair = "floor";
        limits.startup = smokeStartupLimit;
        limits.frameCube = smokeFrameCubeLimit;
    }
    if (o.noLimits)
        limits = {0.0, 0.0, 0.0};
    if (o.pair == "floor" && !useFloorPair())
        return 1;
    if (o.count)
        return countAllPieces(selfPath(), workingDirectory(), o.countRepetitions, o.countOutputs, o.only, limits);

    if (o.callgrindPiece.empty())
        printConditions();
    if (o.callgrindPiece.empty() && wanted(o, "startup") && measureStartup(o) != 0)
        return 1;
    // Before this process holds a window: a spawned child's peak includes its parent's.
    if (o.callgrindPiece.empty() && wanted(o, "startup_rss_peak_kb") && measureStartupMemory(o) != 0)
        return 1;

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    BenchSession session;
    if (!session.problem().isEmpty()) {
        std::fprintf(stderr, "glslpad_bench: %s\n", qPrintable(session.problem()));
        return 1;
    }
    const int result =
        o.callgrindPiece.empty() ? measureSession(session, o) : countOnePiece(session, o.callgrindPiece);
    if (!session.problem().isEmpty()) {
        std::fprintf(stderr, "glslpad_bench: %s\n", qPrintable(session.problem()));
        return 1;
    }
    return result;
}
