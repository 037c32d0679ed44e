/*
 * Starts the glslpad binary as a child process with --render or --check, and compares its exit
 * status, its output and the files it leaves with what is expected. Pictures are judged against
 * frames of a window shown in the test process, or against other pictures from the child. Each
 * test first makes a WorkDir, because runGlslpad gives the child no directory of its own, and
 * assets and output have relative names. DisplayState picks the way the child gets its GL context,
 * so that the same expectations are put to several of them.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "testpixels.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

using namespace testsupport;

namespace {

// How the child finds a GL context: on surfaceless EGL, with the suite's display or with none, or
// on the display alone, where EGL finds no driver.
enum class DisplayState { Shown, Unset, ShownWithoutEgl };

// EGL's dispatcher finds no driver with this.
QString noEglDriver(const QString& folder)
{
    // The tests write no none.json, so the dispatcher is sent to a driver file that is not there.
    // The text has the NAME=value form that runGlslpad splits.
    return "__EGL_VENDOR_LIBRARY_FILENAMES=" + folder + "/none.json";
}

// A status of -1 stands for a child that crashed or was killed at the deadline; finished is false
// in the second case.
struct Run {
    int status = -1;
    QString out;
    QString err;
    bool finished = false;
};

// Runs glslpad with the arguments in the working directory, to its end.
Run runGlslpad(const QStringList& arguments, DisplayState display = DisplayState::Shown,
               const QStringList& extraEnvironment = {})
{
    // No working directory is set, so the child takes over the test's current one, where relative
    // names such as "o.png" are looked up.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables go: with one left, the toolkit could still find a display server.
    if (display == DisplayState::Unset) {
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    }
    QStringList settings = extraEnvironment;
    if (display == DisplayState::ShownWithoutEgl)
        settings << noEglDriver(QDir::currentPath());
    // Splits at the first '=', so a value may hold more of them: "A=b=c" sets A to "b=c". A
    // setting replaces an inherited variable of the same name.
    for (const QString& setting : settings)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    program.setProcessEnvironment(environment);
    program.start(GLSLPAD_BINARY, arguments);
    Run run;
    run.finished = program.waitForFinished(deadline());
    if (!run.finished) {
        program.kill();
        program.waitForFinished();
    }
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    // The toolkit's word on the test machine's environment is no output of the program's.
    const QStringList errors = QString::fromLocal8Bit(program.readAllStandardError()).split('\n');
    // Dropping whole lines keeps the rest exact. If the toolkit's line is all there is, the split
    // gives that line and an empty one, and the empty one joins to "", which equals the QString()
    // that the tests compare with.
    QStringList kept;
    for (const QString& line : errors) {
        if (!line.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))
            kept << line;
    }
    run.err = kept.join('\n');
    return run;
}

QString describe(const Run& run)
{
    // Both outputs are filled in by one arg call, so a "%3" inside the child's standard output is
    // not taken for a place marker.
    return QString("status %1, stdout:\n%2\nstderr:\n%3").arg(run.status).arg(run.out, run.err);
}

QStringList filesIn(const WorkDir& dir)
{
    // Folders are not listed, so expected lists need not name the asset folders. The sort lets
    // them be compared in a fixed order.
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

// A pair whose fragment stage is the given text over the pass-through vertex stage.
bool writePair(const WorkDir& dir, const QByteArray& name, const QByteArray& vertex, const QByteArray& fragment)
{
    // A null array leaves its file out, which makes half a pair; the test is for null, so an empty
    // array that is not null is still written.
    return (vertex.isNull() || dir.write("shaders/" + name + ".vs", vertex))
        && (fragment.isNull() || dir.write("shaders/" + name + ".fs", fragment));
}

const QByteArray goodFragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
// Each bad stage uses a name that is not declared, `undeclared` here and `missing` below, and the
// expected patterns look for that name in the compiler's log.
const QByteArray badFragment = "void main() { gl_FragColor = vec4(1.0) + undeclared; }\n";
const QByteArray badVertex = "void main() { gl_Position = ftransform() * missing; }\n";
// Compiles, but a program needs a main function in each stage to link.
const QByteArray vertexWithoutMain = "vec4 unused() { return gl_Vertex; }\n";

// The shipped gallery's pictures drawn by the window, and by --render, of one scene.
struct Scene {
    QString pair;
    QString object;
    // windowFrame sets the object by this index while renderArguments passes the name, so a row
    // must give both for the same object: teapot 0, cube 1, sphere 2.
    int objectIndex;
    float time;
};

// Sets size to the frame's size in pixels, but leaves it alone when the window is not shown, so
// the caller has to test for the null image first.
QImage windowFrame(const Scene& scene, QSize* size)
{
    ShownWindow window(scene.pair.toLatin1().constData(), "textures/crate.png", "textures/uffizi");
    if (!window.isShown())
        return QImage();
    window.glWidget->objectIndex = scene.objectIndex;
    window.glWidget->time = scene.time;
    const QImage frame = redrawnFrame(window.glWidget);
    *size = frame.size();
    return frame;
}

// The size is the window's, so that pixels correspond one to one. The time is written with six
// significant digits: 3.7f, about 3.70000005 as a double, is passed as "3.7".
QStringList renderArguments(const QString& out, const QSize& size, const Scene& scene)
{
    return {"--render", out, "--size", QString("%1x%2").arg(size.width()).arg(size.height()),
            "--object", scene.object, "--time", QString::number(double(scene.time)), scene.pair,
            "textures/crate.png", "textures/uffizi"};
}

} // namespace

// addColumn and QFETCH need these to carry the two types. The macro specialises a template of
// Qt's, so it must stand outside the namespace above.
Q_DECLARE_METATYPE(Scene)
Q_DECLARE_METATYPE(DisplayState)

// glslpad --render and --check, run as child processes: with the suite's display, and without any.
class tst_Render : public QObject
{
    Q_OBJECT

private slots:
    void pictureIsTheWindows_data()
    {
        QTest::addColumn<Scene>("scene");
        QTest::addColumn<DisplayState>("display");
        QTest::newRow("cube") << Scene{"phong", "cube", 1, 0.0f} << DisplayState::Shown;
        QTest::newRow("sphere") << Scene{"chrome", "sphere", 2, 0.0f} << DisplayState::Shown;
        QTest::newRow("teapot") << Scene{"toon", "teapot", 0, 0.0f} << DisplayState::Shown;
        QTest::newRow("wobble at 3.7 s") << Scene{"wobble", "cube", 1, 3.7f} << DisplayState::Shown;
        QTest::newRow("cube, no display") << Scene{"phong", "cube", 1, 0.0f} << DisplayState::Unset;
        QTest::newRow("teapot, no display") << Scene{"glass", "teapot", 0, 0.0f} << DisplayState::Unset;
        QTest::newRow("wobble at 3.7 s, no display") << Scene{"wobble", "sphere", 2, 3.7f} << DisplayState::Unset;
        QTest::newRow("teapot on the display's context")
            << Scene{"phong", "teapot", 0, 0.0f} << DisplayState::ShownWithoutEgl;
        QTest::newRow("wobble at 3.7 s on the display's context")
            << Scene{"wobble", "cube", 1, 3.7f} << DisplayState::ShownWithoutEgl;
    }

    // The window is drawn first because its frame gives the size to ask of the child. Inside the
    // hint's area the two cannot be compared, as the window draws the hint and the child does not;
    // there the picture must hold nothing close to white.
    void pictureIsTheWindows()
    {
        QFETCH(Scene, scene);
        QFETCH(DisplayState, display);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        QSize size;
        const QImage frame = windowFrame(scene, &size);
        QVERIFY(!frame.isNull());

        const Run run = runGlslpad(renderArguments("out.png", size, scene), display);
        QVERIFY2(run.finished && run.status == 0, qPrintable(describe(run)));
        QCOMPARE(run.err, QString());
        const QImage picture(dir.path() + "/out.png");
        QCOMPARE(picture.size(), size);
        QCOMPARE(pixelsDifferingOutsideHint(picture, frame), 0);
        QCOMPARE(pixelsCloseTo(picture.copy(hintArea(picture)), qRgb(255, 255, 255), 40), 0);
    }

    // The first run names nothing but the output file; the second spells out size, object, time,
    // pair and textures. Equal pictures show that these are the defaults.
    void defaultsAreTheWindows()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        QVERIFY(runGlslpad({"--render", "default.png"}).status == 0);
        QVERIFY(runGlslpad(renderArguments("given.png", QSize(640, 480), {"phong", "cube", 1, 0.0f})).status == 0);
        const QImage picture(dir.path() + "/default.png");
        QCOMPARE(picture.size(), QSize(640, 480));
        QCOMPARE(picture, QImage(dir.path() + "/given.png"));
    }

    void framesAreNumberedAndTimed()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        const QSize size(160, 120);
        const QString sizeText = "160x120";
        Run run = runGlslpad({"--render", "wave.png", "--size", sizeText, "--frames", "12", "wobble"});
        QVERIFY2(run.status == 0, qPrintable(describe(run)));
        // Numbers are padded to the width of the frame count: 12 frames give wave-01 to wave-12.
        // The list is checked before the further pictures are written, since filesIn returns all
        // files of the folder.
        QStringList expected;
        for (int frame = 1; frame <= 12; ++frame)
            expected << QString("wave-%1.png").arg(frame, 2, 10, QChar('0'));
        QCOMPARE(filesIn(dir), expected);

        // Frame 11 at ten frames a second is the picture after one second, and not the first.
        QVERIFY(runGlslpad({"--render", "one.png", "--size", sizeText, "--time", "1", "wobble"}).status == 0);
        QVERIFY(runGlslpad({"--render", "zero.png", "--size", sizeText, "wobble"}).status == 0);
        const QImage eleventh(dir.path() + "/wave-11.png");
        QCOMPARE(eleventh.size(), size);
        QCOMPARE(eleventh, QImage(dir.path() + "/one.png"));
        QCOMPARE(QImage(dir.path() + "/wave-01.png"), QImage(dir.path() + "/zero.png"));
        // Without this, a pair that did not move would pass the comparisons above.
        QVERIFY(eleventh != QImage(dir.path() + "/zero.png"));

        // Another rate and start, and the width of a one-digit count.
        run = runGlslpad({"--render", "slow.png", "--size", sizeText, "--frames", "3", "--fps", "2",
                          "--time", "0.5", "wobble"});
        QVERIFY2(run.status == 0, qPrintable(describe(run)));
        QVERIFY(runGlslpad({"--render", "at1.5.png", "--size", sizeText, "--time", "1.5", "wobble"}).status == 0);
        // Frame 3 at two frames a second, starting from 0.5 s: 0.5 + (3 - 1) / 2 = 1.5 s.
        QCOMPARE(QImage(dir.path() + "/slow-3.png"), QImage(dir.path() + "/at1.5.png"));
        QVERIFY(QFile::exists(dir.path() + "/slow-1.png") && QFile::exists(dir.path() + "/slow-2.png"));
    }

    // Ten updateTime calls bring the window's clock ten steps on, and frame 11 is ten steps after
    // frame 1. As --fps is not given, this ties the child's default rate to the step of the
    // window's clock: a change to one needs the same change to the other.
    void windowsClockMatchesTheFrames()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        ShownWindow window("wobble", "textures/crate.png", "textures/uffizi");
        QVERIFY(window.isShown());
        for (int tick = 0; tick < 10; ++tick)
            window.glWidget->updateTime();
        const QImage frame = window.glWidget->grabFrameBuffer();
        const QString size = QString("%1x%2").arg(frame.width()).arg(frame.height());
        const Run run = runGlslpad({"--render", "w.png", "--size", size, "--frames", "11", "wobble"});
        QVERIFY2(run.status == 0, qPrintable(describe(run)));
        QCOMPARE(pixelsDifferingOutsideHint(QImage(dir.path() + "/w-11.png"), frame), 0);
    }

    void failuresSayWhat_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<DisplayState>("display");
        // Expected are 1 for shaders that do not build or for missing textures under --strict, 2
        // for refused arguments or an output that cannot be written, and 0 otherwise.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorPattern"); // the whole of standard error
        QTest::addColumn<QStringList>("files");

        // The usage line, then exactly three more lines that are not empty.
        const QString usage = "usage: glslpad \\[SHADER \\[TEX2D \\[CUBE\\]\\]\\]\\n(.+\\n){3}";
        // The line is spliced in as a pattern, not as plain text, which lets the row for the size
        // limit use \d+ for the driver's number.
        const auto refused = [&](const QString& line) { return "glslpad: " + line + "\\n" + usage; };
        // A '.' does not match a line break, so ".*undeclared.*\n" takes one line of the log and
        // "(.+\n)*" the lines after it. The good stage is still compiled and reported.
        QTest::newRow("fragment stage fails") << QStringList{"--render", "o.png", "badfs"} << DisplayState::Shown << 1
                                              << "Compile output:\\nFailed to add fragment shader:\\n.*undeclared.*\\n(.+\\n)*"
                                                 "Vertex shader compiled OK.\\nNot linked: a stage failed.\\n"
                                              << QStringList();
        QTest::newRow("vertex stage fails, no display")
            << QStringList{"--render", "o.png", "badvs"} << DisplayState::Unset << 1
            << "Compile output:\\nFragment shader compiled OK.\\nFailed to add vertex shader:\\n.*missing.*\\n(.+\\n)*"
               "Not linked: a stage failed.\\n"
            << QStringList();
        QTest::newRow("link fails") << QStringList{"--render", "o.png", "nomain"} << DisplayState::Shown << 1
                                    << "Compile output:\\nFragment shader compiled OK.\\nVertex shader compiled OK.\\n"
                                       "Failed at linking fragment shader and vertex shader together\\n.*main.*\\n"
                                    << QStringList();
        QTest::newRow("missing pair") << QStringList{"--render", "o.png", "absent"} << DisplayState::Shown << 1
                                      << "Compile output:\\nFailed to add fragment shader:\\n"
                                         "Cannot read shaders/absent.fs: No such file or directory\\n"
                                         "Failed to add vertex shader:\\n"
                                         "Cannot read shaders/absent.vs: No such file or directory\\n"
                                         "Not linked: a stage failed.\\n"
                                      << QStringList();
        QTest::newRow("missing texture, display's context")
            << QStringList{"--render", "o.png", "good", "textures/none.png"} << DisplayState::ShownWithoutEgl << 0 << "Cannot load textures/none.png: .+\\n"
                                         << QStringList{"o.png"};
        // --strict changes the status, not the output: the picture is still written. The {6}
        // stands for one message for each face of the cube map.
        QTest::newRow("missing cube map, strict, no display")
            << QStringList{"--render", "o.png", "--strict", "good", "textures/crate.png", "textures/none"}
            << DisplayState::Unset << 1 << "(Cannot load textures/none_[a-z]+.png: .+\\n){6}" << QStringList{"o.png"};
        QTest::newRow("output folder missing")
            << QStringList{"--render", "no/o.png", "good"} << DisplayState::Shown << 2
            << "glslpad: cannot write no/o.png: No such file or directory\\n" << QStringList();
        QTest::newRow("output folder missing, frames, no display")
            << QStringList{"--render", "no/o.png", "--frames", "3", "good"} << DisplayState::Unset << 2
            << "glslpad: cannot write no/o-1.png: No such file or directory\\n" << QStringList();
        // This and the following rows have their arguments refused. Some name no pair, and the
        // folder holds no phong pair for the default, yet the pattern leaves no room for compile
        // output: the refusal comes instead of it.
        QTest::newRow("size 0") << QStringList{"--render", "o.png", "--size", "0x480"} << DisplayState::Shown << 2
                                << refused("--size \"0x480\": not a size WxH of at least 1x1") << QStringList();
        QTest::newRow("size not a size") << QStringList{"--render", "o.png", "--size", "big"} << DisplayState::Shown << 2
                                         << refused("--size \"big\": not a size WxH of at least 1x1") << QStringList();
        // The limit is the driver's, so this refusal needs a GL context first, unlike a size that
        // cannot be parsed.
        QTest::newRow("size above the limit, no display")
            << QStringList{"--render", "o.png", "--size", "100000x10", "good"} << DisplayState::Unset << 2
            << refused("--size \"100000x10\": above the driver's limit of \\d+") << QStringList();
        QTest::newRow("unknown object") << QStringList{"--render", "o.png", "--object", "cone"} << DisplayState::Shown << 2
                                        << refused("--object \"cone\": not cube, sphere, teapot or a file in models/") << QStringList();
        QTest::newRow("no frames") << QStringList{"--render", "o.png", "--frames", "0"} << DisplayState::Shown << 2
                                   << refused("--frames \"0\": not a whole number of at least 1") << QStringList();
        QTest::newRow("time not a number") << QStringList{"--render", "o.png", "--time", "soon"} << DisplayState::Shown << 2
                                           << refused("--time \"soon\": not a number") << QStringList();
        QTest::newRow("no output") << QStringList{"--render"} << DisplayState::Shown << 2
                                   << refused("--render needs the file to write") << QStringList();
        QTest::newRow("value missing") << QStringList{"--render", "o.png", "--size"} << DisplayState::Shown << 2
                                       << refused("--size needs a value") << QStringList();
        QTest::newRow("unknown option") << QStringList{"--render", "o.png", "--sise", "1x1"} << DisplayState::Shown << 2
                                        << refused("unknown option \"--sise\"") << QStringList();
        QTest::newRow("unknown option of --check") << QStringList{"--check", "--all"} << DisplayState::Shown << 2
                                                   << refused("unknown option \"--all\"") << QStringList();
    }

    void failuresSayWhat()
    {
        QFETCH(QStringList, arguments);
        QFETCH(DisplayState, display);
        QFETCH(int, status);
        QFETCH(QString, errorPattern);
        QFETCH(QStringList, files);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(dir.mkdir("textures"));
        QVERIFY(writePair(dir, "good", passThroughVertexShader(), goodFragment));
        QVERIFY(writePair(dir, "badfs", passThroughVertexShader(), badFragment));
        QVERIFY(writePair(dir, "badvs", badVertex, goodFragment));
        QVERIFY(writePair(dir, "nomain", vertexWithoutMain, goodFragment));
        QVERIFY(solidImage(8, 8, Qt::red).save(dir.path() + "/textures/crate.png"));
        QVERIFY(writeSolidCubeMap(dir, "uffizi", Qt::blue));

        const Run run = runGlslpad(arguments, display);
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.status, status);
        // \A and \z bind the pattern to the whole text, so that an extra line before or after it
        // fails the row; '$' would let one more final line break through.
        QVERIFY2(QRegularExpression("\\A" + errorPattern + "\\z").match(run.err).hasMatch(), qPrintable(describe(run)));
        QCOMPARE(run.out, QString());
        QCOMPARE(filesIn(dir), files);
        for (const QString& file : files)
            QVERIFY(!QImage(dir.path() + '/' + file).isNull());
    }

    void fullDiskLeavesNoFile()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        Run run;
        {
            // The child inherits the limit: its picture cannot be written past a few bytes.
            const FileSizeLimit limit;
            // The limit holds for this process too, so the gallery is set up before it, and the
            // end of the block lifts it again.
            QVERIFY(limit.isActive());
            run = runGlslpad({"--render", "o.png", "--size", "64x48"}, DisplayState::Unset);
        }
        QVERIFY2(run.finished && run.status == 2, qPrintable(describe(run)));
        QCOMPARE(run.err, QString("glslpad: cannot write o.png: File too large\n"));
        QCOMPARE(filesIn(dir), QStringList());
    }

    void noDisplayAndNoEglSaysSo()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        // DisplayState has no value for a child with neither display nor driver, so the driver's
        // setting goes in through the extra environment.
        const QStringList noDriver = {noEglDriver(dir.path())};
        for (const QStringList& arguments : {QStringList{"--render", "o.png"}, QStringList{"--check"}}) {
            const Run run = runGlslpad(arguments, DisplayState::Unset, noDriver);
            QVERIFY2(run.finished && run.status == 3, qPrintable(describe(run)));
            QVERIFY2(QRegularExpression("\\Aglslpad: cannot draw without a window: there is no display, and "
                                        "[^\\n]+\\n\\z")
                         .match(run.err)
                         .hasMatch(),
                     qPrintable(run.err));
            QCOMPARE(run.out, QString());
            QCOMPARE(filesIn(dir), QStringList());
        }
    }

    void checkSaysHowEachPairBuilt_data()
    {
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<DisplayState>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outputPattern");
        // Log lines are indented by four spaces, which tells them from a pair's own line, as that
        // starts with the pair's name.
        const QString log = "(    [^ ].*\\n)+";
        // The order ignores case and reads digits as numbers: Zeta2 comes before zeta10, as 2 <
        // 10, while a comparison character by character, ignoring case, would put zeta10 first.
        const QString all = "badfs: fragment stage failed\\n" + log + "badvs: vertex stage failed\\n" + log
            + "good: OK\\nlonefs: no vertex file\\nlonevs: no fragment file\\nnomain: link failed\\n" + log
            + "Zeta2: OK\\nzeta10: OK\\n";
        QTest::newRow("the catalogue") << QStringList() << DisplayState::Shown << 1 << all;
        QTest::newRow("the catalogue, no display") << QStringList() << DisplayState::Unset << 1 << all;
        // Named pairs are reported in the order given, not sorted, and the failing pairs in the
        // folder do not count towards the status.
        QTest::newRow("good pairs named, display's context")
            << QStringList{"zeta10", "good"} << DisplayState::ShownWithoutEgl << 0
                                          << "zeta10: OK\\ngood: OK\\n";
        // An unknown name does not stop the run: it gets a line of its own and makes the status 1.
        QTest::newRow("a name that is no pair") << QStringList{"good", "nosuch", "shaders"} << DisplayState::Unset << 1
                                                << "good: OK\\nnosuch: no such pair\\nshaders: no such pair\\n";
        QTest::newRow("one failing pair named, display's context")
            << QStringList{"badfs"} << DisplayState::ShownWithoutEgl << 1
                                                << "badfs: fragment stage failed\\n    0:1\\(\\d+\\): error: `undeclared' undeclared\\n(    .+\\n)*";
    }

    void checkSaysHowEachPairBuilt()
    {
        QFETCH(QStringList, pairs);
        QFETCH(DisplayState, display);
        QFETCH(int, status);
        QFETCH(QString, outputPattern);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(writePair(dir, "good", passThroughVertexShader(), goodFragment));
        QVERIFY(writePair(dir, "zeta10", passThroughVertexShader(), goodFragment));
        QVERIFY(writePair(dir, "Zeta2", passThroughVertexShader(), goodFragment));
        QVERIFY(writePair(dir, "badfs", passThroughVertexShader(), badFragment));
        QVERIFY(writePair(dir, "badvs", badVertex, goodFragment));
        QVERIFY(writePair(dir, "nomain", vertexWithoutMain, goodFragment));
        QVERIFY(writePair(dir, "lonevs", passThroughVertexShader(), QByteArray()));
        QVERIFY(writePair(dir, "lonefs", QByteArray(), goodFragment));

        const Run run = runGlslpad(QStringList{"--check"} + pairs, display);
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.status, status);
        QVERIFY2(QRegularExpression("\\A" + outputPattern + "\\z").match(run.out).hasMatch(), qPrintable(describe(run)));
        // A pair that fails is a result here, so it is reported on standard output, while --render
        // writes its failures to standard error.
        QCOMPARE(run.err, QString());
    }
};

QTEST_MAIN(tst_Render)
#include "tst_render.moc"
