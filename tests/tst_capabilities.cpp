#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include "glcompat.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextEdit>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

#include "noglsl.h"
#include "programwindow.h"

using namespace testsupport;

namespace {

const char* const childVariable = "GLSLPAD_CAPABILITY_CHILD";
const QByteArray multitextureLine = "This program requires OpenGL support for mutlitexture";
const QByteArray glslLine = "This program requires OpenGL support for GLSL";
const QString earlierPane = "pane of an earlier build";

QProcessEnvironment withoutMultitexture()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MESA_EXTENSION_OVERRIDE", "-GL_ARB_multitexture");
    return environment;
}

// Standard output without the notices Mesa prints for each extension it cannot take away.
QList<QByteArray> outputLines(const QByteArray& output)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.isEmpty() && !(line.startsWith("Warning: extension") && line.contains("cannot be disabled")))
            lines << line;
    }
    return lines;
}

// Those of the GLSL extension names that a GL's extension list holds, space-separated.
QByteArray glslNamesIn(const char* extensions)
{
    const char* const names[] = {"GL_ARB_shader_objects", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader",
                                 "GL_ARB_shading_language_100"};
    QByteArrayList found;
    for (const char* name : names) {
        if (extensions && GLWidget::extensionListHas(extensions, name))
            found << name;
    }
    return found.join(' ');
}

// In the child: a window whose viewport starts, is rebuilt once more and draws two frames, then
// a report of what the failed checks left behind and of what the GL said, on standard error.
int runCapabilityChild()
{
    WorkDir dir;
    if (!dir.isValid() || !writeFlatShaderPair(dir, "pair", Qt::red))
        return 2;
    ShownWindow window("pair");
    if (!window.isShown())
        return 3;
    window.compileOutput->setPlainText(earlierPane);
    window.glWidget->reloadShader();
    window.glWidget->updateGL();
    window.glWidget->updateGL();
    std::fprintf(stderr, "program: %s\npane: %s\n", window.glWidget->program ? "made" : "none",
                 qPrintable(window.compileOutput->toPlainText()));
    window.glWidget->makeCurrent();
    std::fprintf(stderr, "version: %s\nGLSL names: %s\n", glGetString(GL_VERSION),
                 glslNamesIn(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))).constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

// The capability checks of the program build and the extension search behind them.
class tst_Capabilities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void extensionListHas_data();
    void extensionListHas();
    void isExtensionSupportedAsksTheContext();
    void missingCapability_data();
    void missingCapability();
    void programWithoutCapability_data();
    void programWithoutCapability();

private:
    struct ChildResult {
        QList<QByteArray> output;
        QByteArray errors;
        int exitCode = -1;
    };
    ChildResult runChild(const QProcessEnvironment& environment);
    QTemporaryDir logDir;
};

void tst_Capabilities::initTestCase()
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        const int code = runCapabilityChild();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    QVERIFY2(logDir.isValid(), qPrintable(logDir.errorString()));
}

// The test program itself, run again in child mode; its own test log goes to a file so that
// standard output holds only what the viewport printed.
tst_Capabilities::ChildResult tst_Capabilities::runChild(const QProcessEnvironment& environment)
{
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(childVariable, "1");
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.start(QCoreApplication::applicationFilePath(), {"-o", logDir.filePath("child.txt") + ",txt"});
    ChildResult result;
    if (!child.waitForFinished(deadline(60000)))
        return result;
    result.output = outputLines(child.readAllStandardOutput());
    result.errors = child.readAllStandardError();
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return result;
}

void tst_Capabilities::extensionListHas_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("expected");

    const QByteArray name = "GL_ARB_multitexture";
    QTest::newRow("first") << QByteArray("GL_ARB_multitexture GL_EXT_a GL_EXT_b") << name << 1;
    QTest::newRow("middle") << QByteArray("GL_EXT_a GL_ARB_multitexture GL_EXT_b") << name << 1;
    QTest::newRow("last") << QByteArray("GL_EXT_a GL_EXT_b GL_ARB_multitexture") << name << 1;
    QTest::newRow("the only name") << name << name << 1;
    QTest::newRow("after a longer name that begins with it")
        << QByteArray("GL_ARB_multitexture_x GL_ARB_multitexture") << name << 1;
    QTest::newRow("only a longer name that begins with it")
        << QByteArray("GL_EXT_a GL_ARB_multitexture_x GL_EXT_b") << name << 0;
    QTest::newRow("only a longer name that ends with it")
        << QByteArray("GL_EXT_a XGL_ARB_multitexture GL_EXT_b") << name << 0;
    QTest::newRow("only the name twice over") << QByteArray("GL_EXT_a GL_ARB_multitextureGL_ARB_multitexture")
                                              << name << 0;
    QTest::newRow("only longer names, at both ends")
        << QByteArray("XGL_ARB_multitexture GL_ARB_multitextureX") << name << 0;
    QTest::newRow("empty list") << QByteArray("") << name << 0;
    QTest::newRow("empty name") << QByteArray("GL_EXT_a  GL_EXT_b") << QByteArray("") << 0;
    QTest::newRow("name with a space") << QByteArray("GL_EXT_a GL_EXT_b") << QByteArray("GL_EXT_a GL_EXT_b") << 0;
    QTest::newRow("name with a trailing space") << QByteArray("GL_EXT_a GL_EXT_b") << QByteArray("GL_EXT_a ") << 0;
}

void tst_Capabilities::extensionListHas()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, name);
    QFETCH(int, expected);
    QCOMPARE(GLWidget::extensionListHas(list.constData(), name.constData()), expected);
}

// The real driver's list: whole names are found, parts of names are not, and without a current
// context there is no list to search.
void tst_Capabilities::isExtensionSupportedAsksTheContext()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    ShownWindow window("pair");
    QVERIFY(window.isShown());
    GLWidget* glWidget = window.glWidget;
    glWidget->makeCurrent();

    const QByteArray list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const QList<QByteArray> names = list.simplified().split(' ');
    QVERIFY(names.size() > 2);
    QCOMPARE(glWidget->isExtensionSupported("GL_ARB_multitexture"), 1);
    QCOMPARE(glWidget->isExtensionSupported(names.first().constData()), 1);
    QCOMPARE(glWidget->isExtensionSupported(names.last().constData()), 1);
    QCOMPARE(glWidget->isExtensionSupported(names.last().chopped(1).constData()), 0);
    QCOMPARE(glWidget->isExtensionSupported(names.first().mid(1).constData()), 0);
    QCOMPARE(glWidget->isExtensionSupported(""), 0);
    QCOMPARE(glWidget->isExtensionSupported((names[0] + ' ' + names[1]).constData()), 0);

    glWidget->doneCurrent();
    QCOMPARE(glWidget->isExtensionSupported("GL_ARB_multitexture"), 0);
    glWidget->makeCurrent();
}

void tst_Capabilities::missingCapability_data()
{
    QTest::addColumn<bool>("glsl");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("no multitexture") << true << multitextureLine;
    // Where the toolkit draws the window with GLSL, such a window cannot be made at all.
    if (!glcompat::toolkitDrawsWithGlsl)
        QTest::newRow("no GLSL") << false << glslLine;
}

// Start-up and one more rebuild each print the check's line and nothing else; the program is
// never made, the pane keeps its text and frames are still drawn.
void tst_Capabilities::missingCapability()
{
    GLSLPAD_SKIP_UNLESS_MESA("the MESA_GL_VERSION_OVERRIDE and MESA_EXTENSION_OVERRIDE variables");
    QFETCH(bool, glsl);
    QFETCH(QByteArray, line);

    const ChildResult child = runChild(glsl ? withoutMultitexture() : withoutGlsl());
    QVERIFY2(child.exitCode == 0, child.errors.constData());
    QCOMPARE(child.output, QList<QByteArray>({line, line}));
    QVERIFY2(child.errors.contains("program: none\n"), child.errors.constData());
    QVERIFY2(child.errors.contains("pane: " + earlierPane.toLatin1() + "\n"), child.errors.constData());
    // The child's GL itself: OpenGL 1.5 without a GLSL name, or a version with GLSL built in.
    const bool reports15 = child.errors.contains("\nversion: 1.5 ") && child.errors.contains("\nGLSL names: \n");
    QVERIFY2(glsl ? !child.errors.contains("\nversion: 1.") : reports15, child.errors.constData());
}

void tst_Capabilities::programWithoutCapability_data()
{
    QTest::addColumn<bool>("glsl");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("no multitexture") << true << multitextureLine;
    QTest::newRow("no GLSL") << false << glslLine;
}

// The program itself prints the line once at start-up, goes on to draw its frames, and ends with 0
// when asked to close. Without GLSL on a toolkit that draws the window with it, the program
// prints the line, says why in a warning box instead of showing its window, and ends with 1.
void tst_Capabilities::programWithoutCapability()
{
    GLSLPAD_SKIP_UNLESS_MESA("the MESA_GL_VERSION_OVERRIDE and MESA_EXTENSION_OVERRIDE variables");
    QFETCH(bool, glsl);
    QFETCH(QByteArray, line);
    const bool refuses = !glsl && glcompat::toolkitDrawsWithGlsl;
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "phong", Qt::red));
    XClient x;
    QVERIFY2(x.isValid(), "cannot talk to the X server through Xlib");
    QProcess program;
    program.setProcessEnvironment(glsl ? withoutMultitexture() : withoutGlsl());
    program.start(GLSLPAD_BINARY, QStringList());
    QVERIFY(program.waitForStarted(deadline()));
    QByteArray output;
    const auto lines = [&] {
        output += program.readAllStandardOutput();
        return outputLines(output);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!lines().isEmpty() || program.state() != QProcess::Running, deadline());

    XClient::Found shown;
    if (refuses) {
        QTRY_VERIFY_WITH_TIMEOUT(program.state() != QProcess::Running
                                     || (shown = x.viewableWindow(program.processId(), "glslpad")).window,
                                 deadline());
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(!x.viewableWindow(program.processId(), "GLSL example").window);
    } else {
        // A frame drawn after the line: the window shows the clear colour around the object.
        const QRgb clearColour = qRgb(51, 51, 51);
        QTRY_VERIFY_WITH_TIMEOUT(program.state() != QProcess::Running
                                     || ((shown = x.viewableWindow(program.processId(), "GLSL example")).window
                                         && x.showsRow(shown, clearColour, 100)),
                                 deadline());
        QCOMPARE(program.state(), QProcess::Running);
    }
    x.requestClose(shown.window);
    QVERIFY(program.waitForFinished(deadline()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), refuses ? 1 : 0);
    QCOMPARE(lines(), QList<QByteArray>{line});
}

QTEST_MAIN(tst_Capabilities)
#include "tst_capabilities.moc"
