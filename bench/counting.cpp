#include "counting.h"

#include "summary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
struct CountJob {
    const char* key;        // printed figure
    const char* piece;      // argument of --callgrind; empty for the whole start-up process
};

// The name --only= gives a job: its piece, or "startup" for the whole start-up process.
std::string onlyName(const CountJob& job)
{
    return job.piece[0] == '\0' ? "startup" : job.piece;
}

// The child prints "callgrind.units N": how many runs (frames, ticks) the count covers.
const CountJob jobs[] = {
    {"cg.startup.instr", ""},
    {"cg.frame.cube.instr_per_frame", "frame.cube"},
    {"cg.frame.sphere.instr_per_frame", "frame.sphere"},
    {"cg.frame.teapot.instr_per_frame", "frame.teapot"},
    {"cg.validate.instr_per_run", "validate"},
    {"cg.texture_pick.instr_per_run", "texture_pick"},
    {"cg.idle.instr_per_tick", "idle"},
    {"cg.idle.uniforms0.instr_per_tick", "idle.uniforms0"},
    {"cg.idle.uniforms16.instr_per_tick", "idle.uniforms16"},
    {"cg.floor.assets.instr_per_run", "floor.assets"},
    {"cg.external_write.instr_per_run", "external_write"},
    {"cg.f5.instr_per_run", "f5"},
};

QProcessEnvironment countingEnvironment()
{
    // Rasterising in the calling thread, no shader cache and a fixed hash seed make counts repeat.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LP_NUM_THREADS", "0");
    environment.insert("MESA_SHADER_CACHE_DISABLE", "true");
    environment.insert("QT_HASH_SEED", "0");
    return environment;
}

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
        if (line.startsWith("callgrind.units "))
            return line.mid(16).trimmed().toDouble();
    }
    return 0.0;
}

struct Running {
    const CountJob* job;
    QString outputFile;
    std::unique_ptr<QProcess> process;
};
} // namespace

int countAllPieces(const std::string& self, const std::string& assets, int repetitions,
                   const std::string& keepIn, const std::string& only)
{
    QTemporaryDir scratch;
    const QDir outputs(keepIn.empty() ? scratch.path() : QString::fromStdString(keepIn));
    if (!scratch.isValid() || !outputs.mkpath(".")) {
        std::fprintf(stderr, "glslpad_bench: no scratch directory: %s\n", qPrintable(scratch.errorString()));
        return 1;
    }
    std::vector<Running> running;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (const CountJob& job : jobs) {
            if (!only.empty() && only.find("," + onlyName(job) + ",") == std::string::npos)
                continue;
            Running run{&job, outputs.absoluteFilePath(QString("%1.%2.out").arg(job.key).arg(repetition)), nullptr};
            const bool wholeProcess = job.piece[0] == '\0';
            QStringList arguments = {"--tool=callgrind",
                                     wholeProcess ? "--instr-atstart=yes" : "--instr-atstart=no",
                                     "--callgrind-out-file=" + run.outputFile,
                                     QString::fromStdString(self),
                                     QString::fromStdString("--assets=" + assets)};
            arguments << (wholeProcess ? QString("--startup-child") : QString("--callgrind=%1").arg(job.piece));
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
        const bool wholeProcess = run.job->piece[0] == '\0';
        const double units = wholeProcess ? 1.0 : unitsCounted(run.process->readAllStandardOutput());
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
    return failed ? 1 : 0;
}
