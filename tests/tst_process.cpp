#include "mainwindow.h"
#include "programwindow.h"
#include "testsupport.h"

#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Makes a raw entry: a directory when the name ends in '/', else a file holding `contents`.
bool makeRaw(const QByteArray& path, const QByteArray& contents = QByteArray())
{
    if (path.endsWith('/'))
        return mkdir(path.constData(), 0755) == 0;
    const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    return close(fd) == 0 && written;
}

// The asset layouts a row starts the program in.
bool makeLayout(const WorkDir& dir, const QByteArray& layout)
{
    if (layout == "shipped layout") {
        return writeFlatShaderPair(dir, "phong", QColor(200, 120, 40))
            && dir.save("textures/crate.png", solidImage(8, 8, Qt::darkYellow))
            && writeSolidCubeMap(dir, "uffizi", Qt::blue);
    }
    if (layout == "no asset folders")
        return true;
    if (layout == "odd asset folders") {
        return dir.write("shaders", "a file where the folder should be")
            && makeRaw("textures/") && makeRaw("textures/crate.png/") && makeRaw("textures/uffizi_up.png/")
            && makeRaw("textures/uffizi_front.png", "not an image") && makeRaw("textures/empty.jpg")
            && makeRaw("textures/\xff\xfe_down.png", "\x89PNG") && makeRaw("textures/_left.png")
            && symlink("nowhere.png", "textures/dangling.png") == 0;
    }
    if (layout == "odd shader folder") {
        return makeRaw("shaders/") && makeRaw("shaders/phong.vs/") && makeRaw("shaders/phong.fs", "\x01\x02garbage")
            && makeRaw("shaders/caf\xe9.vs", "void main() {}") && makeRaw("textures/")
            && makeRaw("textures/crate.png", QByteArray(4096, '\xff'));
    }
    return false;
}

} // namespace

// The real program, started under the test's X server, shown and then closed as a user would.
class tst_Process : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(GLSLPAD_BINARY).isExecutable(), GLSLPAD_BINARY);
        QVERIFY2(x.isValid(), "cannot talk to the X server through Xlib");
        GLSLPAD_REQUIRE_TEST_SCREEN();
    }

    void startsShowsAndClosesWithZero_data()
    {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no arguments on the shipped layout") << QByteArray("shipped layout") << QStringList{};
        QTest::newRow("arguments that name nothing, and a surplus one")
            << QByteArray("shipped layout")
            << QStringList{"nothing", "textures/nothing.png", "/no/such/prefix", "surplus"};
        QTest::newRow("no asset folders") << QByteArray("no asset folders") << QStringList{};
        QTest::newRow("odd asset folders") << QByteArray("odd asset folders") << QStringList{};
        QTest::newRow("odd shader folder and a broken image")
            << QByteArray("odd shader folder") << QStringList{"phong", "textures/crate.png", "textures/uffizi"};
    }

    void startsShowsAndClosesWithZero()
    {
        QFETCH(QByteArray, layout);
        QFETCH(QStringList, arguments);

        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(makeLayout(dir, layout));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(GLSLPAD_BINARY, arguments);
        QVERIFY2(program.waitForStarted(deadline()), qPrintable(program.errorString()));

        const XClient::Found shown = waitUntilShown(x, program);
        QVERIFY2(shown.window, qPrintable("no window shown; standard error:\n"
                                          + QString::fromLocal8Bit(program.readAllStandardError())));
        // On the test's large screen the window opens at its hint, as the same window built here.
        const QSize hint = hintedSize(arguments);
        QVERIFY(!opensMaximized(hint, testScreenSize()));
        QCOMPARE(shown.size, hint);

        x.requestClose(shown.window);
        QVERIFY2(program.waitForFinished(deadline()), "the program did not end after the close request");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Missing or odd assets are not reported on standard output: that is for missing GL support.
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }

    // A stage that fails to compile: standard error holds the toolkit's line with the compiler's
    // log, as on every build, and nothing of the source text (Qt 6 would write all of it).
    void failedCompileWritesTheLogNotTheSource()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(dir.write("shaders/phong.vs", passThroughVertexShader()));
        const QByteArray marker = "a comment only the source holds";
        QVERIFY(dir.write("shaders/phong.fs", "// " + marker + "\nvoid main() { gl_FragColor = vec4(1.0) }\n"));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(GLSLPAD_BINARY, QStringList());
        QVERIFY2(program.waitForStarted(deadline()), qPrintable(program.errorString()));
        const XClient::Found shown = waitUntilShown(x, program);
        QVERIFY(shown.window);
        x.requestClose(shown.window);
        QVERIFY(program.waitForFinished(deadline()));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray errors = program.readAllStandardError();
        QVERIFY2(errors.contains("Shader::compile(Fragment): ") && errors.contains("error"), errors.constData());
        QVERIFY2(!errors.contains(marker), errors.constData());
        QVERIFY2(!errors.contains("gl_FragColor"), errors.constData());
    }

private:
    XClient x;
};

QTEST_MAIN(tst_Process)
#include "tst_process.moc"
