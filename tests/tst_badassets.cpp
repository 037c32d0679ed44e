#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QBuffer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "programwindow.h"

using namespace testsupport;

namespace {

// One thing placed below the working directory: a file with contents, a directory, a symlink, a
// FIFO, or nothing at all.
struct Asset {
    enum Kind { File, Closed, Directory, Symlink, Fifo, Missing }; // Closed: a file nobody may read
    Kind kind = File;
    QByteArray path;     // relative, as raw bytes
    QByteArray contents; // file contents, or the symlink's target
};
using Assets = QVector<Asset>;

Asset file(const QByteArray& path, const QByteArray& contents) { return {Asset::File, path, contents}; }
Asset symlinkAt(const QByteArray& path, const QByteArray& target) { return {Asset::Symlink, path, target}; }

// An odd asset of one kind, placed at a given path by asAssetAt.
Asset kindOf(Asset::Kind kind, const QByteArray& contents = QByteArray()) { return {kind, QByteArray(), contents}; }
const QByteArray selfLink = "@self"; // a symlink's target: the link itself

Asset asAssetAt(const Asset& kind, const QByteArray& path)
{
    const QByteArray target = kind.contents == selfLink ? path.mid(path.lastIndexOf('/') + 1) : kind.contents;
    return {kind.kind, path, kind.kind == Asset::Symlink ? target : kind.contents};
}

QByteArray png(const QImage& image) { return encoded(image, "PNG"); }

QImage filled(int width, int height, QImage::Format format, const QColor& colour)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QByteArray solidPng(const QColor& colour, int size = 4)
{
    return png(filled(size, size, QImage::Format_RGB32, colour));
}

// Texture-sampling fragment stage: the object shows the 2D texture, black when it is empty.
QByteArray showTextureFragmentShader()
{
    return "uniform sampler2D Tex2D;\n"
           "void main()\n"
           "{\n"
           "    gl_FragColor = vec4(texture2D(Tex2D, gl_TexCoord[0].st).rgb, 1.0);\n"
           "}\n";
}

QByteArray binaryJunk()
{
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919 + 13) & 0xff));
    junk[100] = '\0';
    return junk;
}

// A stage that compiles, behind a few megabytes of comment lines.
QByteArray huge(const QByteArray& source)
{
    const QByteArray line = "// " + QByteArray(96, 'x') + "\n";
    return line.repeated(40000) + source;
}



// The largest side of a texture the display's driver takes, 2D or cube face, from a context of
// its own: the window's context gives the same limits.
GLint largestTextureSide()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return 0;
    GLint side2D = 0;
    GLint sideCube = 0;
    context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side2D);
    context.functions()->glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &sideCube);
    context.doneCurrent();
    return std::max(side2D, sideCube);
}

// A picture with no flat areas, so that its compressed form has no short cut to the end.
QImage noiseImage(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 5 % 256));
    }
    return image;
}

QStringList boxTexts(const ModalWatcher& boxes)
{
    QStringList texts;
    for (const ModalWatcher::Box& box : boxes.seen)
        texts << box.title + ": " + box.text;
    return texts;
}

const QRgb background = qRgb(51, 51, 51);

} // namespace

Q_DECLARE_METATYPE(Asset)
Q_DECLARE_METATYPE(Assets)

// Every test starts the window in a fresh working directory that holds a good fixture (the
// texture-showing shader "show", the 2D texture "red" and the white cube map "sky") and the
// row's bad assets.
class tst_BadAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unreadableShaderFile_data();
    void unreadableShaderFile();
    void unbuildableShaderFile_data();
    void unbuildableShaderFile();
    void hugeShaderFilesBuild();
    void unusableImage_data();
    void unusableImage();
    void unusualImageLoads_data();
    void unusualImageLoads();
    void symlinkLoops();
    void programRuns_data();
    void programRuns();

private:
    bool placeFixture(const WorkDir& dir, const Assets& assets);
    void choosePairThatFails(Window& window, const QStringList& pane);
    void expectUnusableTextures(Window& window);
    QString runProgram(const WorkDir& dir, const QStringList& arguments);

    XClient x;
};

void tst_BadAssets::initTestCase()
{
    QVERIFY2(x.isValid(), "cannot talk to the X server through Xlib");
}

bool tst_BadAssets::placeFixture(const WorkDir& dir, const Assets& assets)
{
    if (!dir.isValid() || !dir.write("shaders/show.vs", passThroughVertexShader())
        || !dir.write("shaders/show.fs", showTextureFragmentShader())
        || !dir.save("textures/red.png", solidImage(4, 4, Qt::red)) || !writeSolidCubeMap(dir, "sky", Qt::white))
        return false;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    for (const Asset& asset : assets) {
        const QByteArray path = root + asset.path;
        // The folders on the way; names here may be bytes that are not text in the locale.
        for (int slash = path.indexOf('/', root.size()); slash > 0; slash = path.indexOf('/', slash + 1))
            ::mkdir(path.left(slash).constData(), 0755);
        bool ok = true;
        if (asset.kind == Asset::Directory) {
            ok = ::mkdir(path.constData(), 0755) == 0;
        } else if (asset.kind == Asset::Symlink) {
            ok = ::symlink(asset.contents.constData(), path.constData()) == 0;
        } else if (asset.kind == Asset::Fifo) {
            ok = ::mkfifo(path.constData(), 0644) == 0;
        } else if (asset.kind == Asset::File || asset.kind == Asset::Closed) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ok = fd >= 0 && ::write(fd, asset.contents.constData(), size_t(asset.contents.size())) == asset.contents.size();
            if (fd >= 0)
                ::close(fd);
            ok = ok && (asset.kind == Asset::File || ::chmod(path.constData(), 0) == 0);
        }
        if (!ok) {
            qWarning("cannot place %s", asset.path.constData());
            return false;
        }
    }
    // An ordinary user may pass through the folders and read the files, unless a row closes one.
    for (const QByteArray& folder : {QByteArray(), QByteArray("shaders"), QByteArray("textures")}) {
        if (::chmod((root + folder).constData(), 0755) != 0)
            return false;
    }
    return true;
}

// Chooses the pair "bad" and checks the pane after the choice and after a rebuild with F5; the
// textures stay loaded, and the GL raised no error.
void tst_BadAssets::choosePairThatFails(Window& window, const QStringList& pane)
{
    window.changeShaderHandle("bad");
    QVERIFY2(panePattern(pane).match(paneText(window.compileOutput)).hasMatch(),
             qPrintable(paneText(window.compileOutput)));
    // Still drawn with the last program that linked, through the red texture.
    QVERIFY(closeTo(centrePixel(window.glWidget), qRgb(255, 0, 0), 4));
    QTest::keyClick(window.glWidget, Qt::Key_F5);
    QVERIFY2(panePattern(pane).match(paneText(window.compileOutput)).hasMatch(),
             qPrintable(paneText(window.compileOutput)));

    window.glWidget->makeCurrent();
    QCOMPARE(texture2DLevel(window.glWidget).size(), QSize(4, 4));
    QCOMPARE(cubeFaceLevel(window.glWidget, GL_TEXTURE_CUBE_MAP_POSITIVE_Z).size(), QSize(4, 4));
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_BadAssets::unreadableShaderFile_data()
{
    QTest::addColumn<Asset>("kind"); // both stage files of the pair "bad"
    QTest::addColumn<QString>("reason"); // told in the pane after each stage's failure line

    QTest::newRow("directories named like shader files") << kindOf(Asset::Directory) << "Is a directory";
    QTest::newRow("no read permission") << kindOf(Asset::Closed, passThroughVertexShader()) << "Permission denied";
    QTest::newRow("FIFOs with no writer") << kindOf(Asset::Fifo) << "Not a regular file";
    QTest::newRow("symlinks to /dev/zero") << kindOf(Asset::Symlink, "/dev/zero") << "Not a regular file";
    QTest::newRow("symlink loops") << kindOf(Asset::Symlink, selfLink) << "Too many levels of symbolic links";
}

// A stage file that cannot be opened as a regular file fails like a missing one, never blocks,
// and is still listed by name; the editor warns that it cannot read it.
void tst_BadAssets::unreadableShaderFile()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(Asset, kind);
    QFETCH(QString, reason);

    WorkDir dir;
    QVERIFY(placeFixture(dir, {asAssetAt(kind, "shaders/bad.vs"), asAssetAt(kind, "shaders/bad.fs")}));
    ModalWatcher boxes;
    ShownWindow window("show", "textures/red.png", "textures/sky");
    QVERIFY(window.isShown());
    QCOMPARE(sortedTexts(window.shaderNames), QStringList({"bad", "show"}));

    OrdinaryUser user; // a closed file stays closed to root's tests too
    if (!user.isActive())
        QSKIP("cannot drop root's file permissions here");
    const QStringList unreadablePair = paneOf({fragmentFailed, "Cannot read shaders/bad.fs: " + reason, vertexFailed,
                                               "Cannot read shaders/bad.vs: " + reason, notLinked});
    choosePairThatFails(window, unreadablePair);
    if (QTest::currentTestFailed())
        return;

    window.toggleShaderEdition();
    window.editVertexShader();
    QCOMPARE(boxTexts(boxes), QStringList{"Log warning: Cannot read file shaders/bad.vs"});
    QCOMPARE(window.shaderEdit->toPlainText(), QString());

    // Started on the pair itself, the program comes up with the same stage lines.
    ShownWindow startedOnIt("bad", "textures/red.png", "textures/sky");
    QVERIFY(startedOnIt.isShown());
    QVERIFY2(panePattern(unreadablePair).match(paneText(startedOnIt.compileOutput)).hasMatch(),
             qPrintable(paneText(startedOnIt.compileOutput)));
}

void tst_BadAssets::unbuildableShaderFile_data()
{
    QTest::addColumn<QByteArray>("contents"); // both stage files of the pair "bad"

    QTest::newRow("empty shader files") << QByteArray("");
    QTest::newRow("binary shader files") << binaryJunk();
}

// A stage file that is read but is no shader gives the compiler's log; the editor reads it quietly.
void tst_BadAssets::unbuildableShaderFile()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, contents);

    WorkDir dir;
    QVERIFY(placeFixture(dir, {file("shaders/bad.vs", contents), file("shaders/bad.fs", contents)}));
    ModalWatcher boxes;
    ShownWindow window("show", "textures/red.png", "textures/sky");
    QVERIFY(window.isShown());
    QCOMPARE(sortedTexts(window.shaderNames), QStringList({"bad", "show"}));

    choosePairThatFails(window, paneOf({fragmentFailed, compilerLog, vertexFailed, compilerLog, notLinked}));
    if (QTest::currentTestFailed())
        return;

    window.toggleShaderEdition();
    window.editVertexShader();
    QCOMPARE(boxTexts(boxes), QStringList());
}

// Stages of a few megabytes, mostly comments, build and draw at start-up.
void tst_BadAssets::hugeShaderFilesBuild()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    QVERIFY(placeFixture(dir, {file("shaders/huge.vs", huge(passThroughVertexShader())),
                               file("shaders/huge.fs", huge(showTextureFragmentShader()))}));
    ShownWindow window("huge", "textures/red.png", "textures/sky");
    QVERIFY(window.isShown());
    QCOMPARE(sortedTexts(window.shaderNames), QStringList({"huge", "show"}));
    QVERIFY2(panePattern(paneOf({fragmentOK, vertexOK, linkOK})).match(paneText(window.compileOutput)).hasMatch(),
             qPrintable(paneText(window.compileOutput).left(2000)));
    QVERIFY(closeTo(centrePixel(window.glWidget), qRgb(255, 0, 0), 4));
}

void tst_BadAssets::unusableImage_data()
{
    QTest::addColumn<Asset>("kind"); // the 2D texture "bad" and the front face of the cube map "badsky"
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QStringList>("textures2D"); // the 2D textures listed

    const QStringList listed{"bad", "red"};
    const QByteArray noisePng = png(noiseImage(64));
    const QByteArray solidJpeg = encoded(filled(64, 64, QImage::Format_RGB32, QColor(200, 30, 40)), "JPG");
    const int tooWide = largestTextureSide() + 1;
    QVERIFY(tooWide > 1);

    QTest::newRow("missing file") << kindOf(Asset::Missing) << QByteArray(".png") << QStringList{"red"};
    QTest::newRow("zero bytes") << kindOf(Asset::File, "") << QByteArray(".png") << listed;
    QTest::newRow("truncated PNG") << kindOf(Asset::File, noisePng.left(noisePng.size() / 2)) << QByteArray(".png")
                                   << listed;
    QTest::newRow("truncated JPEG") << kindOf(Asset::File, solidJpeg.left(solidJpeg.size() / 2))
                                    << QByteArray(".jpg") << listed;
    QTest::newRow("text named .png") << kindOf(Asset::File, "void main() { this is a shader, not a picture }\n")
                                     << QByteArray(".png") << listed;
    QTest::newRow("wider than the GL allows")
        << kindOf(Asset::File, png(filled(tooWide, 2, QImage::Format_RGB32, Qt::green))) << QByteArray(".png")
        << listed;
    QTest::newRow("directory named like an image") << kindOf(Asset::Directory) << QByteArray(".png") << listed;
    QTest::newRow("FIFO with no writer") << kindOf(Asset::Fifo) << QByteArray(".png") << listed;
    QTest::newRow("symlink to /dev/zero") << kindOf(Asset::Symlink, "/dev/zero") << QByteArray(".png") << listed;
    QTest::newRow("symlink loop") << kindOf(Asset::Symlink, selfLink) << QByteArray(".png") << listed;
}

// At start-up, and chosen again by name without a suffix: the 2D texture and the bad face are
// empty, the other faces load, the program builds, with no message and no GL error.
void tst_BadAssets::unusableImage()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(Asset, kind);
    QFETCH(QByteArray, suffix);
    QFETCH(QStringList, textures2D);

    WorkDir dir;
    const QByteArray path2D = "textures/bad" + suffix;
    QVERIFY(placeFixture(dir, {asAssetAt(kind, path2D), asAssetAt(kind, "textures/badsky_front" + suffix)}));
    for (const CubeFace& face : cubeFaces) {
        if (face.target != GL_TEXTURE_CUBE_MAP_POSITIVE_Z)
            QVERIFY(dir.save("textures/badsky" + QByteArray(face.suffix) + ".png", solidImage(4, 4, Qt::blue)));
    }

    ModalWatcher boxes;
    QString bad("bad"); // outlive the window, which keeps the names it is given
    QString badSky("badsky");
    ShownWindow window("show", path2D.constData(), "textures/badsky");
    QVERIFY(window.isShown());
    QCOMPARE(sortedTexts(window.tex2DNames), textures2D);
    QCOMPARE(sortedTexts(window.cubeTexNames), QStringList({"badsky", "sky"}));
    expectUnusableTextures(window);
    if (QTest::currentTestFailed())
        return;

    window.changeTex2D(&bad);
    window.changeTexCube(&badSky);
    expectUnusableTextures(window);
    QCOMPARE(boxTexts(boxes), QStringList());
}

void tst_BadAssets::expectUnusableTextures(Window& window)
{
    QVERIFY(paneText(window.compileOutput).contains(linkOK));
    QVERIFY2(closeTo(centrePixel(window.glWidget), qRgb(0, 0, 0)), qPrintable(colourName(centrePixel(window.glWidget))));
    window.glWidget->makeCurrent();
    QVERIFY(texture2DLevel(window.glWidget).isNull());
    for (const CubeFace& face : cubeFaces) {
        const QImage level = cubeFaceLevel(window.glWidget, face.target);
        if (face.target == GL_TEXTURE_CUBE_MAP_POSITIVE_Z)
            QVERIFY2(level.isNull(), face.suffix);
        else
            QVERIFY2(!level.isNull() && QColor(level.pixel(0, 0)) == QColor(Qt::blue), face.suffix);
    }
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_BadAssets::unusualImageLoads_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QSize>("size");     // level 0 of the 2D texture
    QTest::addColumn<QColor>("centre");  // the frame's centre pixel

    QTest::newRow("PNG named .jpg") << QByteArray("textures/mislabelled.jpg") << solidPng(Qt::green, 8)
                                    << QSize(8, 8) << QColor(Qt::green);
    QTest::newRow("1 x 1 image") << QByteArray("textures/dot.png") << solidPng(Qt::blue, 1) << QSize(1, 1)
                                 << QColor(Qt::blue);
    QTest::newRow("image with alpha") << QByteArray("textures/clear.png")
                                      << png(filled(4, 4, QImage::Format_ARGB32, QColor(200, 100, 50, 0)))
                                      << QSize(4, 4) << QColor(200, 100, 50);
    QTest::newRow("greyscale image") << QByteArray("textures/grey.png")
                                     << png(filled(4, 4, QImage::Format_Grayscale8, QColor(90, 90, 90)))
                                     << QSize(4, 4) << QColor(90, 90, 90);
    QTest::newRow("16-bit image") << QByteArray("textures/deep.png")
                                  << png(filled(4, 4, QImage::Format_RGBX64, QColor(30, 60, 220))) << QSize(4, 4)
                                  << QColor(30, 60, 220);
}

// Images of unusual formats, chosen by their catalogue names, load with their size and colour.
void tst_BadAssets::unusualImageLoads()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contents);
    QFETCH(QSize, size);
    QFETCH(QColor, centre);

    WorkDir dir;
    QVERIFY(placeFixture(dir, {file(path, contents)}));
    ModalWatcher boxes;
    ShownWindow window("show", "textures/red.png", "textures/sky");
    QVERIFY(window.isShown());
    const QString name = QFileInfo(QString::fromLatin1(path)).completeBaseName();
    QCOMPARE(sortedTexts(window.tex2DNames), sorted({name, "red"}));

    window.changeTex2DHandle(name);
    QVERIFY(paneText(window.compileOutput).contains(linkOK));
    const QRgb pixel = centrePixel(window.glWidget);
    QVERIFY2(closeTo(pixel, centre.rgb(), 4), qPrintable(colourName(pixel)));
    window.glWidget->makeCurrent();
    QCOMPARE(texture2DLevel(window.glWidget).size(), size);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
    QCOMPARE(boxTexts(boxes), QStringList());
}

// Links in loops, named like every kind of asset, and folders that contain themselves: the scan
// ends and lists each name once; a loop of two links as the 2D texture leaves it empty.
void tst_BadAssets::symlinkLoops()
{
    WorkDir dir;
    QVERIFY(placeFixture(dir, {symlinkAt("shaders/loop.vs", "loop.vs"), symlinkAt("shaders/loop.fs", "loop.fs"),
                               symlinkAt("textures/ping.png", "pong.png"), symlinkAt("textures/pong.png", "ping.png"),
                               symlinkAt("textures/cyc_front.png", "cyc_front.png"), symlinkAt("textures/again", "."),
                               symlinkAt("shaders/again", "../shaders")}));
    ShownWindow window("loop", "textures/ping.png", "textures/cyc");
    QVERIFY(window.isShown());
    QCOMPARE(sortedTexts(window.shaderNames), QStringList({"loop", "show"}));
    QCOMPARE(sortedTexts(window.tex2DNames), QStringList({"ping", "pong", "red"}));
    QCOMPARE(sortedTexts(window.cubeTexNames), QStringList({"cyc", "sky"}));
    window.glWidget->makeCurrent();
    QVERIFY(texture2DLevel(window.glWidget).isNull());
    QVERIFY(cubeFaceLevel(window.glWidget, GL_TEXTURE_CUBE_MAP_POSITIVE_Z).isNull());
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_BadAssets::programRuns_data()
{
    QTest::addColumn<Assets>("assets");
    QTest::addColumn<QStringList>("arguments");

    const Assets loops{symlinkAt("shaders/loop.vs", "loop.vs"), symlinkAt("shaders/loop.fs", "loop.fs"),
                       symlinkAt("textures/ping.png", "pong.png"), symlinkAt("textures/pong.png", "ping.png"),
                       symlinkAt("textures/cyc_front.png", "cyc_front.png"), symlinkAt("textures/again", "."),
                       symlinkAt("shaders/again", "../shaders")};
    const QStringList goodTextures{"textures/red.png", "textures/sky"};
    QTest::newRow("binary shader files")
        << Assets{file("shaders/junk.vs", binaryJunk()), file("shaders/junk.fs", binaryJunk())}
        << QStringList{"junk"} + goodTextures;
    // An argument that starts with a dash is a name, not an option.
    QTest::newRow("shader name with a leading dash")
        << Assets{file("shaders/-dash.vs", passThroughVertexShader()), file("shaders/-dash.fs", showTextureFragmentShader())}
        << QStringList{"-dash"} + goodTextures;
    QTest::newRow("zero-byte image in the folder") << Assets{file("textures/zero.png", "")}
                                                   << QStringList{"show"} + goodTextures;
    QTest::newRow("zero-byte image, named without its suffix")
        << Assets{file("textures/zero.png", "")} << QStringList{"show", "textures/zero"};
    QTest::newRow("symlink loops in the folders") << loops << QStringList{"loop"} + goodTextures;
    QTest::newRow("symlink loop as the 2D texture") << loops << QStringList{"loop", "textures/ping"};
}

// The real program starts with the row's assets and arguments, draws, and ends when asked.
void tst_BadAssets::programRuns()
{
    QFETCH(Assets, assets);
    QFETCH(QStringList, arguments);

    WorkDir dir;
    QVERIFY(placeFixture(dir, assets));
    const QString failure = runProgram(dir, arguments);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Starts the program and follows it to a stated point: its window shows a drawn frame (a row of
// the clear colour), and asked to close as a window manager would, it ends with 0. An empty result
// means it got there, else what went wrong.
QString tst_BadAssets::runProgram(const WorkDir& dir, const QStringList& arguments)
{
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(GLSLPAD_BINARY, arguments);
    if (!program.waitForStarted(deadline()))
        return "did not start: " + program.errorString();
    const auto ended = [&program] {
        return QString("ended with status %1 (%2):\n%3")
            .arg(program.exitCode())
            .arg(program.exitStatus() == QProcess::CrashExit ? "crashed" : "exited")
            .arg(QString::fromLocal8Bit(program.readAll().right(4000)));
    };

    const QRgb clearColour = qRgb(51, 51, 51);
    XClient::Found shown;
    const bool drawn = QTest::qWaitFor([&] {
        if (program.state() != QProcess::Running)
            return true;
        shown = x.viewableWindow(program.processId(), "GLSL example");
        return shown.window && x.showsRow(shown, clearColour, 100);
    }, deadline());
    if (program.state() != QProcess::Running)
        return "before a frame was shown, " + ended();
    if (!drawn) {
        program.kill();
        program.waitForFinished(deadline());
        return shown.window ? "the window showed no frame" : "no window was shown";
    }

    x.requestClose(shown.window);
    if (!program.waitForFinished(deadline())) {
        program.kill();
        program.waitForFinished(deadline());
        return "the program did not end after the close request";
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return "after the close request, " + ended();
    return QString();
}

QTEST_MAIN(tst_BadAssets)
#include "tst_badassets.moc"
