#include "counting.h"

#include "figures.h"
#include "summary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {
struct CountJob {
    const char* key;         // printed figure
    const char* name;        // its name for --only=
    bool floor;              // run by glslpad_floor instead of this program
    bool wholeProcess;       // counted from the process's start to its first frame
    QStringList arguments;   // of the program, after the assets for this one
    int generatedPairs = 0;  // run in a folder of that many generated pairs instead of the assets
};

// Each child prints "callgrind.units N": how many runs (frames, ticks) the count covers; a whole
// process is one.
const CountJob jobs[] = {
    {"cg.startup.instr", "startup", false, true, {"--startup-child"}},
    {"cg.frame.cube.instr_per_frame", "frame.cube", false, false, {"--callgrind=frame.cube"}},
    {"cg.frame.sphere.instr_per_frame", "frame.sphere", false, false, {"--callgrind=frame.sphere"}},
    {"cg.frame.teapot.instr_per_frame", "frame.teapot", false, false, {"--callgrind=frame.teapot"}},
    {"cg.validate.instr_per_run", "validate", false, false, {"--callgrind=validate"}},
    {"cg.texture_pick.instr_per_run", "texture_pick", false, false, {"--callgrind=texture_pick"}},
    {"cg.idle.instr_per_tick", "idle", false, false, {"--callgrind=idle"}},
    {"cg.idle.uniforms0.instr_per_tick", "idle.uniforms0", false, false, {"--callgrind=idle.uniforms0"}},
    {"cg.idle.uniforms16.instr_per_tick", "idle.uniforms16", false, false, {"--callgrind=idle.uniforms16"}},
    {"cg.floor.assets.instr_per_run", "floor.assets", false, false, {"--callgrind=floor.assets"}},
    {"cg.external_write.instr_per_run", "external_write", false, false, {"--callgrind=external_write"}},
    {"cg.f5.instr_per_run", "f5", false, false, {"--callgrind=f5"}},
    {"cg.render.instr", "render", false, true, {"--render-child"}},
    {"cg.check.gallery.instr", "check.gallery", false, true, {"--check-child"}},
    {"cg.check.pairs50.instr", "check.pairs50", false, true, {"--check-child"}, 50},
    {"cg.check.pairs100.instr", "check.pairs100", false, true, {"--check-child"}, 100},
    {"cg.floor.startup.instr", "floor.startup", true, true, {"--startup"}},
    {"cg.floor.frame.cube.instr_per_frame", "floor.frame.cube", true, false,
     {QString("--frames=%1").arg(countedFrames), QString("--warmup=%1").arg(BenchSession::warmupFrames)}},
};

const CountJob* jobNamed(const char* name)
{
    for (const CountJob& job : jobs) {
        if (std::strcmp(job.name, name) == 0)
            return &job;
    }
    return nullptr;
}

QProcessEnvironment countingEnvironment()
{
    // Rasterising in the calling thread, no shader cache and a fixed hash seed make counts repeat.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These inserts replace values the user may have set, since the map starts as a copy of the
    // present environment.
    environment.insert("LP_NUM_THREADS", "0");
    environment.insert("MESA_SHADER_CACHE_DISABLE", "true");
    environment.insert("QT_HASH_SEED", "0");
    return environment;
}

// Takes the first number after "totals:", so "totals: 5000" gives 5000. Without a readable file or
// such a line it returns -1, which a real count cannot be.
double totalInstructions(const QString& callgrindFile)
{
    QFile file(callgrindFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("totals:"))
            return line.mid(7).trimmed().split(' ').value(0).toDouble();
    }
    return -1.0;
}

double unitsCounted(const QByteArray& childOutput)
{
    for (const QByteArray& line : childOutput.split('\n')) {
        // The prefix has 16 characters with its space, the same 16 that mid() skips. No such line
        // gives 0, which the caller refuses before it divides.
        if (line.startsWith("callgrind.units "))
            return line.mid(16).trimmed().toDouble();
    }
    return 0.0;
}

// A folder of `count` small pairs, each of its own text, for the counts of --check.
bool writeGeneratedPairs(const QDir& folder, int count)
{
    if (!folder.mkpath("shaders"))
        return false;
    for (int pair = 1; pair <= count; ++pair) {
        const QByteArray number = QByteArray::number(pair);
        QFile vertex(folder.filePath("shaders/p" + number + ".vs"));
        QFile fragment(folder.filePath("shaders/p" + number + ".fs"));
        if (!vertex.open(QIODevice::WriteOnly) || !fragment.open(QIODevice::WriteOnly))
            return false;
        vertex.write("void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0 * " + number
                     + ".0; }\n");
        fragment.write("void main() { gl_FragColor = vec4(gl_TexCoord[0].st, " + number + ".0 / 1000.0, 1.0); }\n");
    }
    return true;
}

// The assets folder a job runs on: the given one, or its generated pairs in the scratch folder.
QString assetsOf(const CountJob& job, const std::string& assets, const QTemporaryDir& scratch)
{
    if (job.generatedPairs == 0)
        return QString::fromStdString(assets);
    const QString folder = scratch.filePath(QString("pairs%1").arg(job.generatedPairs));
    return QDir(folder).exists() || writeGeneratedPairs(QDir(folder), job.generatedPairs) ? folder : QString();
}

struct Running {
    const CountJob* job;
    QString outputFile;
    // A QProcess can be neither copied nor moved; the pointer lets the vector move its entries
    // while the process stays in place.
    std::unique_ptr<QProcess> process;
};
} // namespace

namespace {
// "WxH", the size of the benchmark's window: the floor's window is made as large.
QString benchWindowSize(const QString& self, const std::string& assets)
{
    QProcess child;
    child.start(self, {QString::fromStdString("--assets=" + assets), "--window-size"});
    const bool ended = child.waitForFinished(60000);
    const QByteArray line = child.readAllStandardOutput().trimmed();
    if (!ended || child.exitCode() != 0 || !line.startsWith("window ")) {
        std::fprintf(stderr, "glslpad_bench: the size of the window is not known: %s\n",
                     child.readAllStandardError().right(2000).constData());
        return QString();
    }
    return QString::fromLatin1(line.mid(7));
}

// The median count of a job, or a negative number when it was not counted.
double medianOf(const std::vector<std::vector<double>>& counts, const char* name)
{
    const CountJob* job = jobNamed(name);
    const std::vector<double>& samples = counts[size_t(job - jobs)];
    return samples.empty() ? -1.0 : summarize(samples).median;
}

// Prints ours over its floor where both were counted; false when the ratio exceeds `limit`.
bool printRatio(const char* key, double ours, double floor, double limit)
{
    if (ours < 0 || floor <= 0)
        return true;
    const double ratio = ours / floor;
    std::printf("%s %.4f\n", key, ratio);
    std::fflush(stdout);
    if (limit > 0 && ratio > limit) {
        std::fprintf(stderr, "glslpad_bench: %s is %.4f, above its limit of %.2f\n", key, ratio, limit);
        return false;
    }
    return true;
}

// Ours beside the bench's own floor: the start-up beside the bare start plus the least work for
// its images, the cube's frame beside the bare frame.
bool printRatios(const std::vector<std::vector<double>>& counts, const FloorLimits& limits)
{
    const double floorAssets = medianOf(counts, "floor.assets");
    const double floorStartup = medianOf(counts, "floor.startup");
    const bool startup = printRatio("cg.startup.over_floor", medianOf(counts, "startup"),
                                    floorAssets < 0 || floorStartup < 0 ? -1.0 : floorStartup + floorAssets,
                                    limits.startup);
    const bool frame = printRatio("cg.frame.cube.over_floor", medianOf(counts, "frame.cube"),
                                  medianOf(counts, "floor.frame.cube"), limits.frameCube);
    // The command draws the window's first frame without the window: it costs less than the
    // window's start-up to that frame.
    const bool render = printRatio("cg.render.over_startup", medianOf(counts, "render"),
                                   medianOf(counts, "startup"), limits.renderOverStartup);
    // What each of 50 more pairs costs --check: the same for every pair when the cost is linear.
    const double pairs50 = medianOf(counts, "check.pairs50");
    const double pairs100 = medianOf(counts, "check.pairs100");
    if (pairs50 >= 0 && pairs100 >= 0) {
        std::printf("cg.check.instr_per_pair %.0f\n", (pairs100 - pairs50) / 50.0);
        std::printf("cg.check.pairs50.instr_per_pair %.0f\n", pairs50 / 50.0);
        std::fflush(stdout);
    }
    return startup && frame && render;
}
} // namespace

int countAllPieces(const std::string& self, const std::string& assets, int repetitions,
                   const std::string& keepIn, const std::string& only, const FloorLimits& limits)
{
    QTemporaryDir scratch;
    const QDir outputs(keepIn.empty() ? scratch.path() : QString::fromStdString(keepIn));
    if (!scratch.isValid() || !outputs.mkpath(".")) {
        std::fprintf(stderr, "glslpad_bench: no scratch directory: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    const QString ours = QString::fromStdString(self);
    const QString floor = QFileInfo(ours).absoluteDir().filePath("glslpad_floor");
    const QString window = benchWindowSize(ours, assets);
    if (window.isEmpty())
        return 1;
    std::vector<Running> running;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (const CountJob& job : jobs) {
            if (!only.empty() && only.find("," + std::string(job.name) + ",") == std::string::npos)
                continue;
            Running run{&job, outputs.absoluteFilePath(QString("%1.%2.out").arg(job.key).arg(repetition)), nullptr};
            QStringList arguments = {"--tool=callgrind",
                                     job.wholeProcess ? "--instr-atstart=yes" : "--instr-atstart=no",
                                     "--callgrind-out-file=" + run.outputFile, job.floor ? floor : ours};
            const QString jobAssets = assetsOf(job, assets, scratch);
            if (jobAssets.isEmpty()) {
                std::fprintf(stderr, "glslpad_bench: cannot write the generated pairs of %s\n", job.key);
                return 1;
            }
            arguments << (job.floor ? "--window=" + window : "--assets=" + jobAssets);
            arguments << job.arguments;
            run.process = std::make_unique<QProcess>();
            run.process->setProcessEnvironment(countingEnvironment());
            run.process->setProcessChannelMode(QProcess::SeparateChannels);
            run.process->start("valgrind", arguments);
            running.push_back(std::move(run));
        }
    }

    if (running.empty()) {
        std::fprintf(stderr, "glslpad_bench: --only= names no piece to count\n");
        return 2;
    }
    std::vector<std::vector<double>> counts(std::size(jobs));
    bool failed = false;
    for (Running& run : running) {
        run.process->waitForFinished(-1);
        const double units = run.job->wholeProcess ? 1.0 : unitsCounted(run.process->readAllStandardOutput());
        const double total = totalInstructions(run.outputFile);
        if (run.process->exitStatus() != QProcess::NormalExit || run.process->exitCode() != 0 || units <= 0
            || total < 0) {
            std::fprintf(stderr, "glslpad_bench: counting %s failed (exit %d): %s\n", run.job->key,
                         run.process->exitCode(), run.process->readAllStandardError().right(2000).constData());
            failed = true;
            continue;
        }
        counts[size_t(run.job - jobs)].push_back(total / units);
    }
    printNote("instruction counts under callgrind: LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true QT_HASH_SEED=0");
    for (size_t k = 0; k < std::size(jobs); ++k) {
        if (!counts[k].empty())
            printFigure(jobs[k].key, summarize(counts[k]));
    }
    const bool withinLimits = printRatios(counts, limits);
    return failed || !withinLimits ? 1 : 0;
}
