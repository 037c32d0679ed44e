/*
 * Builds the shader program of a real, shown window from files or from the editor's texts, then
 * checks the output pane and, in some tests, the colour at the centre of the drawn frame. Each
 * test runs once per row of its _data function, with a fresh work directory and window every time.
 * The shader files must be in place before the window opens, because opening it already runs one
 * build; later changes to files or editor fields count only after reloadShader(). Pane checks
 * compare marks such as fragmentFailed or linkOK in order, and pixel checks use colours worked out
 * from the shader and the clock.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include "glcompat.h"
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace testsupport;

namespace {

// The tests ask isNull(), not isEmpty(), so a file of zero bytes would remain a different case
// from no file.
const QByteArray absent; // a null QByteArray: the file is not written at all

// The semicolon missing after vec4(1.0) is what makes this stage fail; with it added, the rows
// that expect fragmentFailed would link.
const QByteArray fragmentWithSyntaxError = "void main()\n{\n    gl_FragColor = vec4(1.0)\n}\n";
// Here the grammar is fine, but offset is declared nowhere, so the failure comes from the vertex
// stage alone.
const QByteArray vertexWithUndeclaredName = "void main()\n{\n    gl_Position = ftransform() + offset;\n}\n";
// Compiles, but no vertex stage writes the varying it reads: the link fails.
const QByteArray fragmentReadingUnwrittenVarying =
    "varying vec3 unwritten;\nvoid main()\n{\n    gl_FragColor = vec4(unwritten, 1.0);\n}\n";
// Red from the clock, Time / 10, and full blue.
const QByteArray fragmentShowingTime =
    "uniform float Time;\nvoid main()\n{\n    gl_FragColor = vec4(Time / 10.0, 0.0, 1.0, 1.0);\n}\n";

// Line numbers the compiler's log gives, in the "0:LINE(COLUMN)" or "0(LINE)" forms.
QList<int> loggedLines(const QString& pane)
{
    // Both "0:5(20): error" and "0(5) : error" give 5: the first number is skipped, and the one
    // after the colon or bracket is captured.
    QList<int> lines;
    // MultilineOption lets ^ match at the start of each line; without it only a message at the
    // very top of the pane could be found.
    const QRegularExpression numbered(R"(^\s*\d+[:(](\d+)\D)", QRegularExpression::MultilineOption);
    for (auto match = numbered.globalMatch(pane); match.hasNext();)
        lines << match.next().captured(1).toInt();
    return lines;
}

// Stands in for the installed Qt message handler while a StdoutCapture is active. Only the message
// text is written; its type and context are dropped.
void warnOnStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Everything written to standard output while it lives, read back by text(). Qt Test prints
// warnings on standard output; they go to standard error meanwhile.
class StdoutCapture
{
public:
    // The handler is swapped in the initialiser, before standard output is redirected, so no
    // warning printed by Qt Test can end up in the captured text.
    StdoutCapture()
        : previousHandler(qInstallMessageHandler(warnOnStandardError))
    {
        // Text still waiting in the stdio buffer belongs to the time before the capture;
        // unflushed, it would later be written into the file.
        std::fflush(stdout);
        // Keeps a second descriptor on the real standard output, since dup2() below closes the
        // original one.
        saved = dup(STDOUT_FILENO);
        // Redirecting the descriptor itself, not just a stream object, also catches output that
        // libraries in this process write to descriptor 1.
        if (file.open())
            dup2(file.handle(), STDOUT_FILENO);
    }
    // Covers a test that leaves early, before text() was called; after text() this does nothing
    // more.
    ~StdoutCapture() { restore(); }

    // Ends the capture as well as reading it: whatever is printed after this call goes to the real
    // standard output again.
    QByteArray text()
    {
        // Has to come before the read, because its flush moves the last buffered text into the
        // file.
        restore();
        // The redirected descriptor shares its file offset with this file's handle, so the
        // position stands after the captured text and must go back to 0.
        file.seek(0);
        return file.readAll();
    }

private:
    // Undoes the constructor's steps once, however often it is called.
    void restore()
    {
        // True on the second call, as when the destructor runs after text(), so a closed
        // descriptor is not used again.
        if (saved < 0)
            return;
        // This flush must happen while descriptor 1 still points at the file; after dup2() the
        // remaining text would escape to the real output.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        // Marks the capture as ended for the check at the top.
        saved = -1;
        qInstallMessageHandler(previousHandler);
    }

    // The handler found at construction, put back by restore() so that Qt Test reports warnings as
    // before.
    QtMessageHandler previousHandler;
    QTemporaryFile file;
    // Descriptor of the real standard output during the capture, and -1 before and after it.
    int saved = -1;
};

} // namespace

// The build of the shader program from its files or the editor's texts, as the pane reports it.
class tst_ProgramBuild : public QObject
{
    Q_OBJECT

private slots:
    void paneParagraphs_data();
    void paneParagraphs();
    void paneTexts_data();
    void paneTexts();
    void lastLinkedProgramIsKept_data();
    void lastLinkedProgramIsKept();
    void firstBuildFails_data();
    void firstBuildFails();
    void errorLineIsTheUsersLine_data();
    void errorLineIsTheUsersLine();
    void uniformsReachTheShader_data();
    void uniformsReachTheShader();
};

// Each row gives the two files, then a flag and a text for each stage as the editor would hold
// them, then the marks expected in the pane from top to bottom. Values are streamed in column
// order, so a new column has to be added to every row at the same place.
void tst_ProgramBuild::paneParagraphs_data()
{
    QTest::addColumn<QByteArray>("fragmentFile");
    QTest::addColumn<QByteArray>("vertexFile");
    QTest::addColumn<bool>("fragmentEdited");
    QTest::addColumn<QString>("fragmentText");
    QTest::addColumn<bool>("vertexEdited");
    QTest::addColumn<QString>("vertexText");
    QTest::addColumn<QStringList>("expected");

    const QByteArray fragment = flatFragmentShader(Qt::red);
    const QByteArray vertex = passThroughVertexShader();
    const QString editedFragment = QString::fromLatin1(fragment);
    const QString editedVertex = QString::fromLatin1(vertex);

    QTest::newRow("both stages fine") << fragment << vertex << false << QString() << false << QString()
                                      << paneOf({fragmentOK, vertexOK, linkOK});
    // A failed fragment stage does not stop the build: the vertex stage is still compiled and
    // reported, and only the link is left out.
    QTest::newRow("fragment syntax error")
        << fragmentWithSyntaxError << vertex << false << QString() << false << QString()
        << paneOf({fragmentFailed, compilerLog, vertexOK, notLinked});
    QTest::newRow("missing pair") << absent << absent << false << QString() << false << QString()
                                  << paneOf({fragmentFailed, "Cannot read shaders/pair.fs: No such file or directory",
                                             vertexFailed, "Cannot read shaders/pair.vs: No such file or directory",
                                             notLinked});
    // The texts not flagged as edited and the files of edited stages are broken: only the
    // sources the flags choose may be compiled.
    QTest::newRow("vertex from the editor, fragment from its file")
        << fragment << vertexWithUndeclaredName << false << QString::fromLatin1(fragmentWithSyntaxError)
        << true << editedVertex << paneOf({fragmentOK, vertexOK, linkOK});
    // With both flags set, neither file is needed; a build that still opened them would report
    // "Cannot read" here.
    QTest::newRow("both from the editor, no file") << absent << absent << true << editedFragment << true
                                                   << editedVertex << paneOf({fragmentOK, vertexOK, linkOK});
    // The flag alone chooses the source. The file holds a good shader, yet the empty text is
    // compiled and fails, so empty text must not be taken to mean "use the file".
    QTest::newRow("edited fragment with empty text")
        << fragment << vertex << true << QString() << false << QString()
        << paneOf({fragmentFailed, compilerLog, vertexOK, notLinked});
    // Each failed stage is followed by its own log, fragment first, so the messages can be told
    // apart.
    QTest::newRow("both stages fail to compile")
        << fragmentWithSyntaxError << vertexWithUndeclaredName << false << QString() << false << QString()
        << paneOf({fragmentFailed, compilerLog, vertexFailed, compilerLog, notLinked});
}

// Starts from a pair that builds, swaps in the row's files and editor state, and then checks only
// what the reload reports.
void tst_ProgramBuild::paneParagraphs()
{
    QFETCH(QByteArray, fragmentFile);
    QFETCH(QByteArray, vertexFile);
    QFETCH(bool, fragmentEdited);
    QFETCH(QString, fragmentText);
    QFETCH(bool, vertexEdited);
    QFETCH(QString, vertexText);
    QFETCH(QStringList, expected);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // A good green pair lets the window open normally; the row's own sources are put in place
    // afterwards.
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::green));
    ShownWindow window("pair");
    QVERIFY(window.isShown());

    // The two arrays run in parallel: index 0 is the fragment stage and index 1 the vertex stage.
    const QByteArray paths[] = {"shaders/pair.fs", "shaders/pair.vs"};
    const QByteArray contents[] = {fragmentFile, vertexFile};
    // A null array removes the file written for the start; other contents replace it.
    for (int i = 0; i < 2; ++i)
        QVERIFY(contents[i].isNull() ? dir.remove(paths[i]) : dir.write(paths[i], contents[i]));
    // The editor's fields are set directly, which leaves the test in control of flag and text
    // separately, including pairs that do not agree.
    window.shaderEdit->fragmentEdited = fragmentEdited;
    window.shaderEdit->fragmentSource = fragmentText;
    window.shaderEdit->vertexEdited = vertexEdited;
    window.shaderEdit->vertexSource = vertexText;

    // Starts only now, so that nothing printed while the window opened is counted against the
    // reload.
    StdoutCapture standardOutput;
    window.glWidget->reloadShader();
    // text() gives standard output back before the comparison is made, so a failure message from
    // QCOMPARE is still seen.
    QCOMPARE(standardOutput.text(), QByteArray());

    const QString pane = paneText(window.compileOutput);
    QVERIFY2(panePattern(expected).match(pane).hasMatch(), qPrintable(pane));
}

// The texts a user reads on the pane's marked paragraphs; the other tests read the marks alone.
void tst_ProgramBuild::paneTexts_data()
{
    QTest::addColumn<QByteArray>("startFragment");   // absent: no pair at all
    QTest::addColumn<QByteArray>("rebuiltFragment"); // absent: no rebuild after the start
    QTest::addColumn<QStringList>("texts");          // of the paragraphs that are not log or load lines

    // The heading and an empty paragraph stand before the stage results in all rows.
    const QStringList start{"Compile output:", ""};
    const QByteArray flat = flatFragmentShader(Qt::green);
    QTest::newRow("all built") << flat << absent
                               << start + QStringList{"Fragment shader compiled OK.", "Vertex shader compiled OK.",
                                                      "shader program : linking OK."};
    QTest::newRow("nothing built")
        << absent << absent
        << start + QStringList{"Failed to add fragment shader:", "Failed to add vertex shader:",
                               "Not linked: a stage failed."};
    // The closing sentence depends on what came before: the flat pair linked at the start, so the
    // pane adds that the last program is still drawn. In "nothing built", where none ever linked,
    // that addition is absent.
    QTest::newRow("a stage fails after a program linked")
        << flat << fragmentWithSyntaxError
        << start + QStringList{"Failed to add fragment shader:", "Vertex shader compiled OK.",
                               "Not linked: a stage failed. The last program that linked is still drawn."};
    // Both stages compile, so the link sentence replaces "linking OK"; no rebuild is needed
    // because the build at the start already fails.
    QTest::newRow("the link fails")
        << fragmentReadingUnwrittenVarying << absent
        << start + QStringList{"Fragment shader compiled OK.", "Vertex shader compiled OK.",
                               "Failed at linking fragment shader and vertex shader together"};
}

// Compares whole sentences, in order, after the paragraphs that hold logs or load errors have been
// left out.
void tst_ProgramBuild::paneTexts()
{
    QFETCH(QByteArray, startFragment);
    QFETCH(QByteArray, rebuiltFragment);
    QFETCH(QStringList, texts);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // For the null row neither file is written, so both stages fail to load at the start.
    if (!startFragment.isNull()) {
        QVERIFY(dir.write("shaders/pair.vs", passThroughVertexShader()));
        QVERIFY(dir.write("shaders/pair.fs", startFragment));
    }
    ShownWindow window("pair");
    QVERIFY(window.isShown());
    // Rows with a second fragment shader rebuild in the same window, which gives the pane a
    // program that linked earlier.
    if (!rebuiltFragment.isNull()) {
        QVERIFY(dir.write("shaders/pair.fs", rebuiltFragment));
        window.glWidget->reloadShader();
    }

    QStringList shown;
    for (QTextBlock block = window.compileOutput->document()->begin(); block.isValid(); block = block.next()) {
        const PaneMark::Role role = PaneMark::of(block).role;
        // The role decides, not the wording, since a compiler's log differs between drivers. In
        // "nothing built" this drops the two load errors and leaves five paragraphs: heading,
        // blank, two failures and "Not linked".
        if (role != PaneMark::Role::Log && role != PaneMark::Role::LoadFailed)
            shown << block.text();
    }
    QCOMPARE(shown, texts);
}

// The rows end the build at the fragment stage, at the vertex stage, at both, or at the link,
// after a start that linked.
void tst_ProgramBuild::lastLinkedProgramIsKept_data()
{
    QTest::addColumn<QByteArray>("fragmentFile");
    QTest::addColumn<QByteArray>("vertexFile");
    QTest::addColumn<QStringList>("expected");

    const QByteArray vertex = passThroughVertexShader();
    QTest::newRow("fragment stage fails")
        << fragmentWithSyntaxError << vertex << paneOf({fragmentFailed, compilerLog, vertexOK, notLinked});
    QTest::newRow("vertex stage fails") << flatFragmentShader(Qt::green) << vertexWithUndeclaredName
                                        << paneOf({fragmentOK, vertexFailed, compilerLog, notLinked});
    QTest::newRow("both stages fail") << fragmentWithSyntaxError << vertexWithUndeclaredName
                                      << paneOf({fragmentFailed, compilerLog, vertexFailed, compilerLog, notLinked});
    QTest::newRow("link fails") << fragmentReadingUnwrittenVarying << vertex
                                << paneOf({fragmentOK, vertexOK, linkFailed, compilerLog});
}

// A build that does not link leaves the picture to the last program that did, which goes on taking
// its uniforms; the next build that links replaces it, and the replaced program object is deleted.
void tst_ProgramBuild::lastLinkedProgramIsKept()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, fragmentFile);
    QFETCH(QByteArray, vertexFile);
    QFETCH(QStringList, expected);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/pair.vs", passThroughVertexShader()));
    QVERIFY(dir.write("shaders/pair.fs", fragmentShowingTime));
    ShownWindow window("pair");
    QVERIFY(window.isShown());
    GLWidget* glWidget = window.glWidget;
    // Time / 10 is 0.5 at this clock, so red is about 128 of 255 and blue is full.
    glWidget->time = 5.0f;
    QVERIFY(closeTo(centrePixel(glWidget), qRgb(128, 0, 255)));
    // Remembered to tell later whether the widget still uses this very program object or another
    // one.
    const GLuint linkedProgram = glWidget->program->programId();

    QVERIFY(dir.write("shaders/pair.fs", fragmentFile));
    QVERIFY(dir.write("shaders/pair.vs", vertexFile));
    glWidget->reloadShader();
    const QString pane = paneText(window.compileOutput);
    QVERIFY2(panePattern(expected).match(pane).hasMatch(), qPrintable(pane));
    // The same id after the failed build shows that the program was neither replaced nor linked
    // again under a new object.
    QCOMPARE(glWidget->program->programId(), linkedProgram);
    QRgb centre = centrePixel(glWidget);
    QVERIFY2(closeTo(centre, qRgb(128, 0, 255)), qPrintable(colourName(centre)));
    // Moving the clock proves that the kept program still receives its uniform: 2 / 10 of 255 is
    // 51, while a program no longer fed would stay at 128.
    glWidget->time = 2.0f;
    centre = centrePixel(glWidget);
    QVERIFY2(closeTo(centre, qRgb(51, 0, 255)), qPrintable(colourName(centre)));

    // Both files are replaced, since the row may have broken either of them.
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    glWidget->reloadShader();
    QVERIFY(closeTo(centrePixel(glWidget), qRgb(255, 0, 0)));
    // glIsProgram() asks the current context, so the widget's own context has to be current for
    // its answer to mean anything.
    glWidget->makeCurrent();
    QVERIFY(glWidget->program->programId() != linkedProgram);
    QVERIFY(!glIsProgram(linkedProgram));
}

// The sources here are the ones the window opens with, so no good program exists to fall back on,
// unlike in lastLinkedProgramIsKept.
void tst_ProgramBuild::firstBuildFails_data()
{
    QTest::addColumn<QByteArray>("fragmentFile");
    QTest::addColumn<QByteArray>("vertexFile");
    QTest::addColumn<QStringList>("expected");

    const QByteArray vertex = passThroughVertexShader();
    QTest::newRow("fragment stage fails")
        << fragmentWithSyntaxError << vertex << paneOf({fragmentFailed, compilerLog, vertexOK, notLinked});
    QTest::newRow("vertex stage fails") << flatFragmentShader(Qt::green) << vertexWithUndeclaredName
                                        << paneOf({fragmentOK, vertexFailed, compilerLog, notLinked});
    QTest::newRow("link fails") << fragmentReadingUnwrittenVarying << vertex
                                << paneOf({fragmentOK, vertexOK, linkFailed, compilerLog});
}

// With no program linked since start-up the object is drawn by the fixed pipeline: unlit but for
// the ambient light, through the red 2D texture and the white cube map; no stage that compiled is
// drawn alone.
void tst_ProgramBuild::firstBuildFails()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, fragmentFile);
    QFETCH(QByteArray, vertexFile);
    QFETCH(QStringList, expected);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/pair.fs", fragmentFile));
    QVERIFY(dir.write("shaders/pair.vs", vertexFile));
    // Red and white are chosen so that the product is easy to read: a white cube map leaves the
    // red of the 2D texture unchanged.
    QVERIFY(dir.save("textures/red.png", solidImage(4, 4, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::white));
    ShownWindow window("pair", "textures/red.png", "textures/sky");
    QVERIFY(window.isShown());

    const QString pane = paneText(window.compileOutput);
    QVERIFY2(panePattern(expected).match(pane).hasMatch(), qPrintable(pane));
    // A program object that failed to build must not be left here, or drawing could try to use it.
    QVERIFY(window.glWidget->program == nullptr);
    const QRgb centre = centrePixel(window.glWidget);
    // 51 is a fifth of 255, the ambient share of full red. Green and blue stay 0; the green
    // fragment stage that compiles in the second row would show up here if it were drawn.
    QVERIFY2(closeTo(centre, qRgb(51, 0, 0)), qPrintable(colourName(centre)));
}

void tst_ProgramBuild::errorLineIsTheUsersLine_data()
{
    QTest::addColumn<QByteArray>("header");
    // 1 is the vertex stage and 2 the fragment stage, the numbers that getShader() is called with
    // below.
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("fromEditor");
    QTest::addColumn<QByteArray>("faultyLine"); // empty: a statement naming an undeclared variable

    const QByteArray extension = "#extension GL_ARB_texture_rectangle : enable\n";
    // Left empty so that the test itself picks a faulty statement to suit the stage.
    const QByteArray statement;
    QTest::newRow("no #version, file") << QByteArray() << 2 << false << statement;
    QTest::newRow("no #version, editor") << QByteArray() << 2 << true << statement;
    QTest::newRow("no #version, vertex file") << QByteArray() << 1 << false << statement;
    QTest::newRow("#version 110, file") << QByteArray("#version 110\n") << 2 << false << statement;
    QTest::newRow("#version 120 and #extension, file") << "#version 120\n" + extension << 2 << false << statement;
    QTest::newRow("#extension alone, editor") << extension << 2 << true << statement;
    QTest::newRow("#version 150 compatibility, vertex editor")
        << QByteArray("#version 150 compatibility\n") << 1 << true << statement;
    QTest::newRow("#version 330 compatibility, file")
        << QByteArray("#version 330 compatibility\n") << 2 << false << statement;
    QTest::newRow("#version 330 compatibility and #extension, editor")
        << "#version 330 compatibility\n" + extension << 2 << true << statement;
    QTest::newRow("#version 450 compatibility, vertex file")
        << QByteArray("#version 450 compatibility\n") << 1 << false << statement;
    // Mesa's preprocessor numbers lines as the compiler does from GLSL 3.30 on only.
    // A file of several megabytes, its error on the last line but one.
    QTest::newRow("several megabytes of comments, file")
        << ("// " + QByteArray(60, 'x') + "\n").repeated(4 * 1024 * 1024 / 64 + 1) << 2 << false << statement;
    // This error comes from the preprocessor and not from the compiler proper, so its line number
    // is checked separately.
    QTest::newRow("#error, #version 330 compatibility, file")
        << QByteArray("#version 330 compatibility\n") << 2 << false << QByteArray("#error stop here\n");
}

// The compiler's messages name the lines of the user's text, whatever Qt puts before it.
void tst_ProgramBuild::errorLineIsTheUsersLine()
{
    GLSLPAD_SKIP_UNLESS_MESA("the line numbers of Mesa's compiler messages");
    QFETCH(QByteArray, header);
    QFETCH(int, stage);
    QFETCH(bool, fromEditor);
    QFETCH(QByteArray, faultyLine);

    QByteArray faultyStatement = faultyLine;
    if (faultyStatement.isEmpty()) {
        // Each statement writes its own stage's output, so undeclaredName is the only thing wrong
        // with it.
        faultyStatement = stage == 2 ? "    gl_FragColor = vec4(undeclaredName);\n"
                                     : "    gl_Position = ftransform() * undeclaredName;\n";
    }
    const QByteArray body = "// a comment line\n\nvoid main()\n{\n" + faultyStatement + "}\n";
    const QByteArray source = header + body;
    const int errorLine = header.count('\n') + 5;

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // The stage not under test keeps its good file from here, so all logged line numbers belong to
    // the faulty one.
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::green));
    ShownWindow window("pair");
    QVERIFY(window.isShown());

    const QByteArray path = stage == 2 ? "shaders/pair.fs" : "shaders/pair.vs";
    if (fromEditor) {
        // Without the file, a message about the faulty line can come only from the editor's text.
        QVERIFY(dir.remove(path));
        *window.shaderEdit->getShader(stage) = QString::fromLatin1(source);
        (stage == 2 ? window.shaderEdit->fragmentEdited : window.shaderEdit->vertexEdited) = true;
    } else {
        QVERIFY(dir.write(path, source));
    }
    window.glWidget->reloadShader();

    const QString pane = paneText(window.compileOutput);
    QVERIFY2(pane.contains(stage == 2 ? fragmentFailed : vertexFailed), qPrintable(pane));
    const QList<int> lines = loggedLines(pane);
    // An empty list would let the loop below pass without checking anything.
    QVERIFY2(!lines.isEmpty(), qPrintable(pane));
    for (int line : lines)
        QVERIFY2(line == errorLine, qPrintable(QString("expected line %1 in\n%2").arg(errorLine).arg(pane)));
}

// The fixture colours tell the sources apart: the 2D texture is (0, 200, 0), the front image of
// the cube map is (200, 0, 200), and its other faces are black.
void tst_ProgramBuild::uniformsReachTheShader_data()
{
    QTest::addColumn<QByteArray>("fragmentShader");
    QTest::addColumn<QRgb>("expected");

    QTest::newRow("Tex2D samples the 2D texture of unit 1")
        << QByteArray("uniform sampler2D Tex2D;\n"
                      "void main()\n{\n    gl_FragColor = texture2D(Tex2D, vec2(0.5));\n}\n")
        << qRgb(0, 200, 0);
    // The direction (0, 0, 1) picks the +Z face, so this also shows that the "front" image was
    // loaded there; the other faces would give black.
    QTest::newRow("TexCube samples the cube map of unit 0")
        << QByteArray("uniform samplerCube TexCube;\n"
                      "void main()\n{\n    gl_FragColor = textureCube(TexCube, vec3(0.0, 0.0, 1.0));\n}\n")
        << qRgb(200, 0, 200);
    // z is still the largest component, so the lookup stays on the +Z face, which has one colour
    // throughout.
    QTest::newRow("TexCube, off the middle of its +Z face")
        << QByteArray("uniform samplerCube TexCube;\n"
                      "void main()\n{\n    gl_FragColor = textureCube(TexCube, vec3(0.3, 0.2, 1.0));\n}\n")
        << qRgb(200, 0, 200);
    // Each channel from one sampler: the two units are not swapped, nor one left out.
    QTest::newRow("both samplers in one program, a channel from each")
        << QByteArray("uniform sampler2D Tex2D;\nuniform samplerCube TexCube;\n"
                      "void main()\n{\n    gl_FragColor = vec4(textureCube(TexCube, vec3(0.0, 0.0, 1.0)).r,\n"
                      "                        texture2D(Tex2D, vec2(0.5)).g, 0.0, 1.0);\n}\n")
        << qRgb(200, 200, 0);
    // (0, 200, 0) plus (200, 0, 200) gives 200 in all channels; if one sampler read nothing, its
    // channels would drop out.
    QTest::newRow("both samplers in one program, added")
        << QByteArray("uniform sampler2D Tex2D;\nuniform samplerCube TexCube;\n"
                      "void main()\n{\n    gl_FragColor = texture2D(Tex2D, vec2(0.5))\n"
                      "        + textureCube(TexCube, vec3(0.0, 0.0, 1.0));\n}\n")
        << qRgb(200, 200, 200);
    // The test sets the clock to 5, and 5 / 10 of 255 rounds to 128.
    QTest::newRow("Time carries the clock")
        << QByteArray("uniform float Time;\n"
                      "void main()\n{\n    gl_FragColor = vec4(Time / 10.0, 0.0, 0.0, 1.0);\n}\n")
        << qRgb(128, 0, 0);
}

// Pixels of a real frame drawn through a fixture program show what each uniform carried.
void tst_ProgramBuild::uniformsReachTheShader()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, fragmentShader);
    QFETCH(QRgb, expected);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/pair.vs", passThroughVertexShader()));
    QVERIFY(dir.write("shaders/pair.fs", fragmentShader));
    QVERIFY(dir.save("textures/picture.png", solidImage(4, 4, QColor(0, 200, 0))));
    QVERIFY(writeSolidCubeMap(dir, "sky", QColor(0, 0, 0)));
    // Must follow writeSolidCubeMap(), whose black front image it overwrites.
    QVERIFY(dir.save("textures/sky_front.png", solidImage(4, 4, QColor(200, 0, 200))));
    ShownWindow window("pair", "textures/picture.png", "textures/sky");
    QVERIFY(window.isShown());
    // A fixture shader that does not link stops the test here with the pane's text, instead of
    // later as a puzzling wrong colour.
    QVERIFY2(paneText(window.compileOutput).contains(linkOK), qPrintable(paneText(window.compileOutput)));

    window.glWidget->time = 5.0f;
    const QRgb centre = centrePixel(window.glWidget);
    QVERIFY2(closeTo(centre, expected), qPrintable(colourName(centre)));
}

// The .moc file is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
QTEST_MAIN(tst_ProgramBuild)
#include "tst_programbuild.moc"
