// glslpad_model_bench: the figures of model loading, one line per figure, "key median min max".
//
// A generated model of about a million triangles (a rippled grid, as binary PLY and as OBJ) is
// loaded as the program loads it: Assimp's reading and steps, the merging and normalising, and
// the upload into GL buffers, in a process of its own each time so that its peak memory is the
// load's. Against it, Assimp's own command-line tool on the same file (`assimp info FILE`). Then
// the frame cost per triangle of that model against the teapot's with the same pair.
//
//   glslpad_model_bench [--runs=N] [--side=N] [--smoke]
//   glslpad_model_bench --load-child=FILE    one load; prints "load_ms peak_kb loaded_kb"

#include "glwidget.h"
#include "mainwindow.h"
#include "model.h"
#include "modelchoice.h"
#include "summary.h"
#include "teapot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QProcess>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// A round draws frames + 5 frames per object and keeps the last frames of them; five rounds of 40
// give 200 samples for each object.
struct Options {
    int runs = 5;
    int side = 708; // 2 * 707 * 707: 999,698 triangles
    int frames = 40;
    bool smoke = false;
};

// The literals make both quotients doubles, so no step is lost to integer division. The result
// stays within 0.05 of zero.
double vertexHeight(int x, int y, int side)
{
    return 0.05 * std::sin(12.0 * x / side) * std::cos(9.0 * y / side);
}

// A rippled grid of side x side vertices, two triangles a square.
bool writeGrid(const QString& plyPath, const QString& objPath, int side)
{
    // The counts must match what the loops append: for side 708, 501,264 vertices and 999,698
    // faces. Floats and indices are copied as they lie in memory, so the little-endian header is
    // true on a little-endian host.
    QByteArray ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(side * side)
        + "\nproperty float x\nproperty float y\nproperty float z\nelement face "
        + QByteArray::number(2 * (side - 1) * (side - 1))
        + "\nproperty list uchar int vertex_indices\nend_header\n";
    QByteArray obj;
    // An upper estimate, to avoid regrowing a buffer of tens of megabytes: a vertex line takes
    // about 30 bytes, and two face lines with six-digit indices take 46.
    obj.reserve(side * side * 40 + (side - 1) * (side - 1) * 60);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float p[3] = {float(x) / side, float(y) / side, float(vertexHeight(x, y, side))};
            ply.append(reinterpret_cast<const char*>(p), sizeof p);
            char line[96];
            // snprintf returns the length without the terminating null, so only the text is
            // appended.
            obj.append(line, std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]));
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            // Vertices are numbered row by row. With side 100, x = 2 and y = 1 give a = 102, b =
            // 103, c = 202, d = 203. The two triangles share the diagonal a-d and wind the same
            // way.
            const std::int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            const std::int32_t faces[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& face : faces) {
                // A PLY list starts with its length, here one byte, then the three 32-bit indices:
                // 13 bytes a face.
                ply.append(char(3));
                ply.append(reinterpret_cast<const char*>(face), sizeof face);
                char line[64];
                // OBJ counts vertices from 1, PLY from 0.
                obj.append(line, std::snprintf(line, sizeof line, "f %d %d %d\n", face[0] + 1, face[1] + 1, face[2] + 1));
            }
        }
    }
    QFile plyFile(plyPath), objFile(objPath);
    // A short write counts as failure as well, so that no cut-off model is measured.
    return plyFile.open(QIODevice::WriteOnly) && plyFile.write(ply) == ply.size()
        && objFile.open(QIODevice::WriteOnly) && objFile.write(obj) == obj.size();
}

// One load as the viewport makes it, in a GL context of its own.
int loadChild(const char* path)
{
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return 2;
    // Started once the context is current, so that the time holds the load and the upload but not
    // the making of the context.
    QElapsedTimer clock;
    clock.start();
    // Declared outside the block to outlive the load result, and after the context, so that the
    // buffers are destroyed while it still exists.
    std::unique_ptr<ModelBuffers> buffers;
    {
        const ModelLoad load = ModelFiles::load(path);
        // The non-zero exit status is how runChild learns of the failure; the reason goes to
        // stderr, clear of the figures.
        if (load.status != ModelLoad::Status::Loaded) {
            std::fprintf(stderr, "%s\n", qPrintable(load.line(path)));
            return 1;
        }
        buffers = std::make_unique<ModelBuffers>(*load.mesh);
        // GL calls may return before their work is done; without this wait the time could miss
        // part of the upload.
        glFinish();
    }
    // Read after the block, so the time includes destroying the ModelLoad, and the resident size
    // below is taken without it.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    rusage usage {};
    // The peak covers the whole process, Qt and the GL context included, not the model alone.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %.0f %zu\n", ms, usage.ru_maxrss, residentKb(), buffers->triangleCount());
    return 0;
}

// A negative ms marks a failed load; the other two fields then mean nothing.
struct ChildLoad {
    double ms = -1;
    double peakKb = 0;
    double loadedKb = 0;
};

// Starts this same executable again for one load. A peak never falls within a process, so a second
// load in the same one would report the larger of the two.
ChildLoad runChild(const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--load-child=" + path});
    ChildLoad result;
    // False from waitForFinished covers a child that did not start as well as one still running
    // after ten minutes.
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return result;
    // simplified() drops the line end, so "812.500 900000 400000 999698" splits into clean fields.
    // The fourth, the triangle count, is not used here.
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    result.ms = fields.value(0).toDouble();
    result.peakKb = fields.value(1).toDouble();
    result.loadedKb = fields.value(2).toDouble();
    return result;
}

// Timed from outside, so the tool's process start is part of the figure, whereas loadChild's clock
// leaves out its own.
double assimpInfoMs(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start("assimp", {"info", path});
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// Frame times of the current object, each updateGL() plus glFinish().
std::vector<double> frameTimes(GLWidget* viewport, int frames)
{
    std::vector<double> times;
    // The first five frames are drawn but not kept, so that first-use costs stay out of the
    // samples; exactly `frames` times are returned.
    for (int i = 0; i < frames + 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        viewport->updateGL();
        viewport->makeCurrent();
        // Waits for the drawing itself; without it the clock could stop once the commands were
        // merely queued.
        glFinish();
        if (i >= 5)
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

// Works on a copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 3 for 1, 2, 3, 4. No values give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A strip of n vertices makes n - 2 triangles, so 10 make 8; a run of any other mode is counted as
// separate triangles, so 12 vertices make 4.
std::size_t teapotTriangles()
{
    std::size_t triangles = 0;
    for (int run = 0; run < teapotRunCount; ++run)
        triangles += std::size_t(teapotRuns[run].mode == GL_TRIANGLE_STRIP ? teapotRuns[run].count - 2 : teapotRuns[run].count / 3);
    return triangles;
}

// The per-triangle frame cost of the model and of the teapot, over the frame that draws no object.
int frameFigures(const Options& o, const QString& folder)
{
    // The names given to the window are relative, so the folder has to be current before the
    // window is made.
    QDir::setCurrent(folder);
    glcompat::setDefaultViewportFormat();
    Window window("phong", "textures/crate.png", "textures/uffizi");
    window.glWidget->timer->stop();
    // A fixed size keeps the number of pixels the same from run to run.
    window.glWidget->setFixedSize(640, 480);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.objectChoice->choose("grid.ply");
    // Events are handled while waiting, for up to ten minutes. The model is read only after the
    // choice reports it as drawn.
    if (!QTest::qWaitFor([&] { return window.objectChoice->drawn() == "grid.ply"; }, 600000))
        return 1;
    const std::size_t modelTriangles = window.glWidget->model->triangleCount();
    std::vector<double> none, model, teapot;
    // The three objects take turns in each round, so that a slow drift of the machine falls on all
    // of them rather than on one.
    for (int round = 0; round < (o.smoke ? 1 : 5); ++round) {
        window.glWidget->objectIndex = 4; // no object at all
        const std::vector<double> n = frameTimes(window.glWidget, o.frames);
        window.glWidget->objectIndex = FrameScene::modelObject;
        const std::vector<double> m = frameTimes(window.glWidget, o.frames);
        window.glWidget->objectIndex = 0;
        const std::vector<double> t = frameTimes(window.glWidget, o.frames);
        none.insert(none.end(), n.begin(), n.end());
        model.insert(model.end(), m.begin(), m.end());
        teapot.insert(teapot.end(), t.begin(), t.end());
    }
    printFigure("frame.empty", summarize(none));
    printFigure("frame.model1m", summarize(model));
    printFigure("frame.teapot", summarize(teapot));
    // Subtracting the empty frame leaves the object's own cost, and 1e6 turns milliseconds into
    // nanoseconds: 3 ms against 1 ms over 999,698 triangles is about 2.0 ns each.
    const double perModel = (median(model) - median(none)) / double(modelTriangles) * 1e6;
    const double perTeapot = (median(teapot) - median(none)) / double(teapotTriangles()) * 1e6;
    std::printf("# per triangle, ns: model %.3f (%zu triangles), teapot %.3f (%zu triangles), ratio %.3f\n",
                perModel, modelTriangles, perTeapot, teapotTriangles(), perModel / perTeapot);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        // The child returns from inside the loop, before the QApplication below is made: a process
        // may hold only one application object.
        if (std::strncmp(argv[i], "--load-child=", 13) == 0) {
            QGuiApplication app(argc, argv);
            return loadChild(argv[i] + 13);
        } else if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            o.runs = std::atoi(argv[i] + 7);
        } else if (std::strncmp(argv[i], "--side=", 7) == 0) {
            o.side = std::atoi(argv[i] + 7);
        } else if (std::strcmp(argv[i], "--smoke") == 0) {
            // Options apply in the order given: "--smoke --side=50" uses 50, while "--side=50
            // --smoke" uses 100.
            o.smoke = true;
            o.runs = 1;
            o.side = 100;
            o.frames = 2;
        } else {
            std::fprintf(stderr, "usage: glslpad_model_bench [--runs=N] [--side=N] [--smoke]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    // The folder and all in it are removed when this goes out of scope, on the early returns too.
    QTemporaryDir work;
    const QString source = GLSLPAD_SOURCE_DIR;
    if (!work.isValid() || !QDir(work.path()).mkpath("models"))
        return 1;
    // Copies, so that the working folder can serve as the program's current folder, with the
    // generated models beside its shaders and textures.
    for (const char* folder : {"shaders", "textures"}) {
        QDir(work.path()).mkpath(folder);
        for (const QString& name : QDir(source + "/" + folder).entryList(QDir::Files))
            QFile::copy(source + "/" + folder + "/" + name, work.path() + "/" + folder + "/" + name);
    }
    const QString ply = work.path() + "/models/grid.ply", obj = work.path() + "/models/grid.obj";
    if (!writeGrid(ply, obj, o.side))
        return 1;
    std::printf("# %d x %d grid: %d triangles; PLY %lld bytes, OBJ %lld bytes\n", o.side, o.side,
                2 * (o.side - 1) * (o.side - 1), QFileInfo(ply).size(), QFileInfo(obj).size());
    // The shell's exit status tells whether the tool is on the PATH; without it the comparison is
    // left out and the rest still runs.
    const bool haveTool = QProcess::execute("sh", {"-c", "command -v assimp > /dev/null"}) == 0;
    for (const auto& [key, path] : {std::pair<const char*, QString>{"ply", ply}, {"obj", obj}}) {
        std::vector<double> ours, tool, peak, loaded;
        // Load and tool alternate, so that both meet the same machine load.
        for (int run = 0; run < o.runs; ++run) {
            const ChildLoad load = runChild(path);
            if (load.ms < 0) {
                std::fprintf(stderr, "glslpad_model_bench: the load of %s failed\n", qPrintable(path));
                return 1;
            }
            ours.push_back(load.ms);
            peak.push_back(load.peakKb);
            loaded.push_back(load.loadedKb);
            if (haveTool)
                tool.push_back(assimpInfoMs(path));
        }
        printFigure((std::string("load.") + key).c_str(), summarize(ours));
        if (haveTool) {
            printFigure((std::string("load.") + key + ".assimp_info").c_str(), summarize(tool));
            std::printf("# load.%s against assimp info: %.3f\n", key, median(ours) / median(tool));
        }
        printFigure((std::string("load.") + key + ".peak_kb").c_str(), summarize(peak));
        printFigure((std::string("load.") + key + ".loaded_kb").c_str(), summarize(loaded));
    }
    // Runs while `work` is still alive, since the window reads its files from there.
    return frameFigures(o, work.path());
}
