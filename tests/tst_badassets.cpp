#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QBuffer>
#include <QProcess>
#include <QTextEdit>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "programwindow.h"

using namespace testsupport;

namespace {

// One thing placed below the working directory: a file with contents, a directory or a symlink.
struct Asset {
    enum Kind { File, Directory, Symlink };
    Kind kind = File;
    QByteArray path;     // relative, as raw bytes
    QByteArray contents; // file contents, or the symlink's target
};
using Assets = QVector<Asset>;

Asset file(const QByteArray& path, const QByteArray& contents) { return {Asset::File, path, contents}; }
Asset directory(const QByteArray& path) { return {Asset::Directory, path, {}}; }
Asset symlinkAt(const QByteArray& path, const QByteArray& target) { return {Asset::Symlink, path, target}; }

// Stands for a PNG one pixel wider than the GL accepts; written once a context can tell the limit.
const QByteArray tooWideMarker = "@too-wide";

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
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

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QStringList listed(const QVector<QString*>& names)
{
    QStringList texts;
    for (const QString* name : names)
        texts << *name;
    return sorted(texts);
}

QStringList latin1(const QList<QByteArray>& names)
{
    QStringList texts;
    for (const QByteArray& name : names)
        texts << QString::fromLatin1(name);
    return sorted(texts);
}

QSize levelSize(GLenum binding, GLuint texture, GLenum target)
{
    glBindTexture(binding, texture);
    GLint width = -1;
    GLint height = -1;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    return QSize(width, height);
}

} // namespace

Q_DECLARE_METATYPE(Assets)

// Every row starts the window in a fresh working directory that holds a good fixture (the
// texture-showing shader "show", the 2D texture "red" and the cube map "sky") and the row's bad
// assets, then checks the catalogue, the compile pane, the texture sizes, the frame and the GL
// error flag. Some rows run the real program in the same directory as well.
class tst_BadAssets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsAndBehaves_data();
    void startsAndBehaves();

private:
    bool place(const WorkDir& dir, const Assets& assets);
    bool placeTooWide(const WorkDir& dir, const Assets& assets, GLint maxTextureSize);
    QString runProgram(const WorkDir& dir, const QStringList& arguments);

    XClient x;
};

void tst_BadAssets::initTestCase()
{
    QVERIFY2(x.isValid(), "cannot talk to the X server through Xlib");
}

bool tst_BadAssets::place(const WorkDir& dir, const Assets& assets)
{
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
        } else {
            // A too-wide image starts empty; placeTooWide writes it once a context tells the limit.
            const QByteArray contents = asset.contents == tooWideMarker ? QByteArray() : asset.contents;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ok = fd >= 0 && ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
            if (fd >= 0)
                ::close(fd);
        }
        if (!ok) {
            qWarning("cannot place %s", asset.path.constData());
            return false;
        }
    }
    return true;
}

bool tst_BadAssets::placeTooWide(const WorkDir& dir, const Assets& assets, GLint maxTextureSize)
{
    for (const Asset& asset : assets) {
        if (asset.contents == tooWideMarker
            && !dir.write(asset.path, png(filled(maxTextureSize + 1, 2, QImage::Format_RGB32, Qt::green))))
            return false;
    }
    return true;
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

void tst_BadAssets::startsAndBehaves_data()
{
    QTest::addColumn<Assets>("assets");
    QTest::addColumn<QByteArray>("shader");    // start-up shader argument
    QTest::addColumn<QByteArray>("choose2D");  // a 2D texture chosen after start-up, by catalogue name
    QTest::addColumn<QByteArray>("chooseCube");
    QTest::addColumn<QList<QByteArray>>("shaders");   // the catalogue beyond the fixture
    QTest::addColumn<QList<QByteArray>>("textures2D");
    QTest::addColumn<QList<QByteArray>>("cubeMaps");
    QTest::addColumn<QStringList>("pane");     // lines the compile pane holds; empty: not checked
    QTest::addColumn<QSize>("size2D");         // level 0 of the 2D texture; invalid: not checked
    QTest::addColumn<QSize>("sizeCube");       // level 0 of the cube map's +Z face
    QTest::addColumn<QColor>("centre");        // the frame's centre pixel; invalid: not checked
    QTest::addColumn<QString>("editorWarning"); // the box on "Vertex shader"; empty: none
    QTest::addColumn<bool>("runBinary");

    const QStringList bothStagesFail = {"Failed to add fragment shader:", "Failed to add vertex shader:",
                                        "Failed at linking fragment shader and vertex shader together"};
    const QStringList builds = {"Fragment shader compiled OK.", "Vertex shader compiled OK.",
                                "shader program : linking OK."};
    const QSize good(4, 4);
    const QSize empty(0, 0);
    const QColor red(255, 0, 0);
    const QColor black(0, 0, 0);
    const QString noBox("");
    const QByteArray vs = passThroughVertexShader();
    const QByteArray fs = showTextureFragmentShader();
    using L = QList<QByteArray>;

    // Shader files.
    QTest::newRow("empty shader files")
        << Assets{file("shaders/empty.vs", ""), file("shaders/empty.fs", "")} << QByteArray("empty")
        << QByteArray() << QByteArray() << L{"empty"} << L{} << L{} << bothStagesFail << good << good
        << QColor() << noBox << false;
    QTest::newRow("binary shader files")
        << Assets{file("shaders/junk.vs", binaryJunk()), file("shaders/junk.fs", binaryJunk())}
        << QByteArray("junk") << QByteArray() << QByteArray() << L{"junk"} << L{} << L{} << bothStagesFail
        << good << good << QColor() << noBox << true;
    QTest::newRow("huge shader files")
        << Assets{file("shaders/huge.vs", huge(vs)), file("shaders/huge.fs", huge(fs))} << QByteArray("huge")
        << QByteArray() << QByteArray() << L{"huge"} << L{} << L{} << builds << good << good << red
        << noBox << false;
    QTest::newRow("directories named like shader files")
        << Assets{directory("shaders/dir.vs"), directory("shaders/dir.fs")} << QByteArray("dir")
        << QByteArray() << QByteArray() << L{"dir"} << L{} << L{} << bothStagesFail << good << good
        << QColor() << QString("Cannot read file shaders/dir.vs") << false;
    QTest::newRow("shader name with spaces")
        << Assets{file("shaders/my shader.vs", vs), file("shaders/my shader.fs", fs)}
        << QByteArray("my shader") << QByteArray() << QByteArray() << L{"my shader"} << L{} << L{} << builds
        << good << good << red << noBox << false;
    QTest::newRow("shader name with a leading dash")
        << Assets{file("shaders/-dash.vs", vs), file("shaders/-dash.fs", fs)} << QByteArray("-dash")
        << QByteArray() << QByteArray() << L{"-dash"} << L{} << L{} << builds << good << good << red
        << noBox << true;
    QTest::newRow("shader name in UTF-8")
        << Assets{file("shaders/caf\xc3\xa9.vs", vs), file("shaders/caf\xc3\xa9.fs", fs)}
        << QByteArray("caf\xc3\xa9") << QByteArray() << QByteArray() << L{"caf\xc3\xa9"} << L{} << L{}
        << builds << good << good << red << noBox << false;
    // Bytes that a UTF-8 locale cannot spell as text.
    QTest::newRow("shader name that is not UTF-8")
        << Assets{file("shaders/t\xe9x.vs", vs), file("shaders/t\xe9x.fs", fs)} << QByteArray("t\xe9x")
        << QByteArray() << QByteArray() << L{"t\xe9x"} << L{} << L{} << builds << good << good << red
        << noBox << false;

    // Images, chosen in the window by their catalogue names.
    QImage source = filled(64, 64, QImage::Format_RGB32, QColor(200, 30, 40));
    const QByteArray fullPng = png(source);
    const QByteArray fullJpeg = encoded(source, "JPG");
    auto image = [&](const char* name, const QByteArray& path, const QByteArray& contents, QSize size,
                     QColor centre, bool runBinary = false) {
        QTest::newRow(name) << Assets{file(path, contents)} << QByteArray("show")
                            << QFileInfo(QString::fromLatin1(path)).completeBaseName().toLatin1() << QByteArray()
                            << L{} << L{QFileInfo(QString::fromLatin1(path)).completeBaseName().toLatin1()} << L{}
                            << builds << size << good << centre << noBox << runBinary;
    };
    image("zero-byte image", "textures/zero.png", "", empty, black, true);
    image("truncated PNG", "textures/cut.png", fullPng.left(fullPng.size() / 2), empty, black);
    image("truncated JPEG", "textures/cut.jpg", fullJpeg.left(fullJpeg.size() / 2), empty, black);
    image("PNG named .jpg", "textures/mislabelled.jpg", solidPng(Qt::green, 8), QSize(8, 8), Qt::green);
    image("text named .png", "textures/notes.png", "these are notes, not pixels\n", empty, black);
    image("1 x 1 image", "textures/dot.png", solidPng(Qt::blue, 1), QSize(1, 1), Qt::blue);
    image("wider than GL_MAX_TEXTURE_SIZE", "textures/wide.png", tooWideMarker, empty, black);
    image("image with alpha", "textures/clear.png",
          png(filled(4, 4, QImage::Format_ARGB32, QColor(200, 100, 50, 0))), good, QColor(200, 100, 50));
    image("greyscale image", "textures/grey.png", png(filled(4, 4, QImage::Format_Grayscale8, QColor(90, 90, 90))),
          good, QColor(90, 90, 90));
    image("16-bit image", "textures/deep.png", png(filled(4, 4, QImage::Format_RGBX64, QColor(30, 60, 220))),
          good, QColor(30, 60, 220));
    image("texture name with spaces", "textures/my tex.png", solidPng(Qt::cyan), good, Qt::cyan);
    image("texture name with a leading dash", "textures/-dash.png", solidPng(Qt::magenta), good, Qt::magenta);
    image("texture name in UTF-8", "textures/caf\xc3\xa9.png", solidPng(Qt::yellow), good, Qt::yellow);
    QTest::newRow("directory named like an image")
        << Assets{directory("textures/folder.png")} << QByteArray("show") << QByteArray("folder")
        << QByteArray() << L{} << L{"folder"} << L{} << builds << empty << good << black << noBox << false;
    image("texture name that is not UTF-8", "textures/t\xe9x.png", solidPng(Qt::yellow), good, Qt::yellow);

    // Symlink loops, named like every kind of asset, and a folder that contains itself.
    QTest::newRow("symlink loops")
        << Assets{symlinkAt("shaders/loop.vs", "loop.vs"), symlinkAt("shaders/loop.fs", "loop.fs"),
                  symlinkAt("textures/ping.png", "pong.png"), symlinkAt("textures/pong.png", "ping.png"),
                  symlinkAt("textures/cyc_front.png", "cyc_front.png"), symlinkAt("textures/again", "."),
                  symlinkAt("shaders/again", "../shaders")}
        << QByteArray("loop") << QByteArray("ping") << QByteArray("cyc") << L{"loop"} << L{"ping", "pong"}
        << L{"cyc"} << bothStagesFail << empty << empty << QColor() << QString("Cannot read file shaders/loop.vs")
        << true;
}

void tst_BadAssets::startsAndBehaves()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(Assets, assets);
    QFETCH(QByteArray, shader);
    QFETCH(QByteArray, choose2D);
    QFETCH(QByteArray, chooseCube);
    QFETCH(QList<QByteArray>, shaders);
    QFETCH(QList<QByteArray>, textures2D);
    QFETCH(QList<QByteArray>, cubeMaps);
    QFETCH(QStringList, pane);
    QFETCH(QSize, size2D);
    QFETCH(QSize, sizeCube);
    QFETCH(QColor, centre);
    QFETCH(QString, editorWarning);
    QFETCH(bool, runBinary);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/show.vs", passThroughVertexShader()));
    QVERIFY(dir.write("shaders/show.fs", showTextureFragmentShader()));
    QVERIFY(dir.save("textures/red.png", solidImage(4, 4, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::white));
    QVERIFY(place(dir, assets));

    const QByteArray tex2D = "textures/red.png";
    const QByteArray cube = "textures/sky";
    {
        ModalWatcher watcher;
        Window window(shader.constData(), tex2D.constData(), cube.constData());
        showAtStartupSize(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window, deadline()));
        window.glWidget->timer->stop();

        QCOMPARE(listed(window.shaderNames), latin1(shaders + QList<QByteArray>{"show"}));
        QCOMPARE(listed(window.tex2DNames), latin1(textures2D + QList<QByteArray>{"red"}));
        QCOMPARE(listed(window.cubeTexNames), latin1(cubeMaps + QList<QByteArray>{"sky"}));

        window.glWidget->makeCurrent();
        GLint maxTextureSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
        QVERIFY(placeTooWide(dir, assets, maxTextureSize));
        if (!choose2D.isEmpty())
            window.changeTex2DHandle(QString::fromLatin1(choose2D));
        if (!chooseCube.isEmpty())
            window.changeTexCubeHandle(QString::fromLatin1(chooseCube));
        // A choice rebuilds the program, so the pane shows the start-up shader's build either way.
        const QString paneText = window.compileOutput->toPlainText();
        for (const QString& line : pane)
            QVERIFY2(paneText.contains(line), qPrintable(paneText.left(2000)));

        window.glWidget->updateGL();
        const QImage frame = window.glWidget->grabFrameBuffer();
        if (centre.isValid()) {
            const QRgb pixel = frame.pixel(frame.width() / 2, frame.height() / 2);
            QVERIFY2(closeTo(pixel, centre.rgb(), 4), qPrintable(QColor(pixel).name()));
        }

        window.glWidget->makeCurrent();
        glActiveTexture(GL_TEXTURE1);
        const QSize actual2D = levelSize(GL_TEXTURE_2D, window.glWidget->texture2D, GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        const QSize actualCube = levelSize(GL_TEXTURE_CUBE_MAP, window.glWidget->cubeTexture,
                                           GL_TEXTURE_CUBE_MAP_POSITIVE_Z);
        glActiveTexture(GL_TEXTURE1);
        if (size2D.isValid())
            QCOMPARE(actual2D, size2D);
        QCOMPARE(actualCube, sizeCube);
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));

        // The first visit to the vertex stage reads its file into the editor.
        window.editVertexShader();
        QCOMPARE(watcher.seen.size(), editorWarning.isEmpty() ? 0 : 1);
        if (!editorWarning.isEmpty()) {
            QCOMPARE(watcher.seen[0].title, QString("Log warning"));
            QCOMPARE(watcher.seen[0].text, editorWarning);
            QCOMPARE(window.shaderEdit->toPlainText(), QString());
        }
    }

    if (runBinary) {
        const QString failure = runProgram(dir, {QString::fromLatin1(shader), QString::fromLatin1(tex2D),
                                                 QString::fromLatin1(cube)});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (!choose2D.isEmpty()) {
            const QString started = runProgram(dir, {QString::fromLatin1(shader), "textures/" + QString::fromLatin1(choose2D)});
            QVERIFY2(started.isEmpty(), qPrintable(started));
        }
    }
}

QTEST_MAIN(tst_BadAssets)
#include "tst_badassets.moc"
