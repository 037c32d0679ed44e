/*
 * Plays a user working in the shader editor and checks what the window, the editor, the compile
 * pane and the drawn frame hold afterwards. init() gives each test, and each data row, a fresh
 * directory with the red pair "flat" and a window with the dock open and no stage loaded. From
 * there most tests go through perform(), which turns a step such as "type green" into clicks, keys
 * or file changes, while textOf() turns short tokens into the full texts typed or expected. The
 * main table lists steps and the state they must lead to, and lifecycle() compares that state
 * after the last step. The smaller tests cover the warning box, plain-text display, the wait
 * cursor, unknown stage types and UTF-8 decoding.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace testsupport;

// The editor's lifecycle driven as a user drives it: stage buttons, typing, Validate and the
// resets, checked against the window's stage state, both stored sources, both flags, the text on
// screen, the warning boxes, the compile pane and the picture.
class tst_Editor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lifecycle_data();
    void lifecycle();
    void warningBoxForAMissingFile();
    void fileShownAsItsCharacters_data();
    void fileShownAsItsCharacters();
    void waitCursorCoversEachLoad_data();
    void waitCursorCoversEachLoad();
    void getShaderAndLoadShaderIgnoreUnknownTypes();
    void fileTextIsReadAsUtf8_data();
    void fileTextIsReadAsUtf8();

private:
    // A failed check inside returns from perform() only, so a caller that must stop has to ask
    // QTest::currentTestFailed() itself, as lifecycle() does.
    void perform(const QString& step);
    QString textOf(const QString& token) const;

    // The window reads its shaders from this directory, so it is created before the window and
    // released after it.
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

namespace {
// One-line texts, so that typing them is quick.
const char greenFragment[] = "void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}";
// Typed but not validated by the one row that uses it; it only has to differ from the file's text.
const char editedVertex[] = "void main(){gl_Position=ftransform();}";

// Each fragment text has its own colour: red for the file as first written, blue for the file
// rewritten by a step, green for typed text. The colour of a frame therefore tells which source
// was built.
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
} // namespace

// Runs before every test function and every data row, so no row sees edits, files or boxes left by
// another.
void tst_Editor::init()
{
    dir = std::make_unique<WorkDir>();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFlatShaderPair(*dir, "flat", red));
    // Watching starts before the window exists, so a box raised during startup would count in the
    // totals as well.
    boxes = std::make_unique<ModalWatcher>();
    // Frames are drawn on demand only: a tick in between would hide a missing rebuild.
    window = std::make_unique<ShownWindow>("flat", "textures/none.png");
    QVERIFY(window->isShown());
    // Opening the dock loads no stage: the "start" row expects type 0, both buttons enabled and
    // empty texts.
    window->toggleShaderEdition();
    QVERIFY(window->shaderDock->isVisible());
    // Frames are read only once the viewport has its place beside the dock.
    QVERIFY(waitForDockLayout(*window));
}

// Releases in the reverse order of init(). It also runs when init() failed halfway, where
// resetting a pointer that is still null does nothing.
void tst_Editor::cleanup()
{
    window.reset();
    boxes.reset();
    dir.reset();
}

// Tokens name the texts that the rows compare: the two files as written, the texts typed.
QString tst_Editor::textOf(const QString& token) const
{
    if (token == "vs file")
        return QString::fromLatin1(passThroughVertexShader());
    if (token == "fs file")
        return QString::fromLatin1(flatFragmentShader(red));
    if (token == "blue fs file")
        return QString::fromLatin1(flatFragmentShader(blue));
    if (token == "green")
        return QString::fromLatin1(greenFragment);
    if (token == "edited vs")
        return QString::fromLatin1(editedVertex);
    // Rows write "" for an editor or source that must be empty.
    if (token.isEmpty())
        return QString();
    // Aborts the run, so that a misspelt token cannot pass for an empty text; the return after it
    // is not reached.
    qFatal("unknown text token %s", qPrintable(token));
    return QString();
}

// Steps are matched as whole strings, except "type ", whose remainder is a token for textOf(). A
// misspelt step fails the test instead of being skipped.
void tst_Editor::perform(const QString& step)
{
    ShaderEdit* editor = window->shaderEdit;
    // Everything after the first space, so tokens may hold spaces themselves: "type edited vs"
    // gives "edited vs". A step of one word gives an empty string.
    const QString argument = step.section(' ', 1);
    if (step == "vertex") {
        QTest::mouseClick(window->vertButton, Qt::LeftButton);
    } else if (step == "fragment") {
        QTest::mouseClick(window->fragButton, Qt::LeftButton);
    } else if (step == "validate") {
        QTest::mouseClick(buttonNamed(*window, "Validate shader"), Qt::LeftButton);
    } else if (step == "reset fragment") {
        QTest::mouseClick(buttonNamed(*window, "Reset Fragment"), Qt::LeftButton);
    } else if (step == "reset vertex") {
        QTest::mouseClick(buttonNamed(*window, "Reset Vertex"), Qt::LeftButton);
    } else if (step.startsWith("type ")) {
        // With the whole text selected, the first typed character replaces it, so the editor ends
        // up holding exactly the token's text.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, textOf(argument));
    } else if (step == "empty") {
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
    } else if (step == "remove fs") {
        QVERIFY(dir->remove("shaders/flat.fs"));
        QVERIFY(watchCaughtUp(*dir, *window));
    } else if (step == "write blue fs") {
        QVERIFY(dir->write("shaders/flat.fs", flatFragmentShader(blue)));
        QVERIFY(watchCaughtUp(*dir, *window));
    } else if (step == "write red fs") {
        QVERIFY(dir->write("shaders/flat.fs", flatFragmentShader(red)));
        QVERIFY(watchCaughtUp(*dir, *window));
    } else if (step == "mark pane") {
        // Replaces the pane's content with a word no build writes; if it is still there at the
        // end, nothing was built in between.
        window->compileOutput->setPlainText("untouched");
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

// Each row starts from the state init() leaves and gives the state after its last step. The values
// must follow the order and types of the columns.
void tst_Editor::lifecycle_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("editedType");
    QTest::addColumn<bool>("fragEnabled");
    QTest::addColumn<bool>("vertEnabled");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("vertexSource");
    QTest::addColumn<QString>("fragmentSource");
    QTest::addColumn<bool>("vertexEdited");
    QTest::addColumn<bool>("fragmentEdited");
    // Counts the boxes of all the row's steps together, not just the last one.
    QTest::addColumn<int>("warnings");
    // An empty string is contained in any text, so "" leaves the pane unchecked.
    QTest::addColumn<QString>("pane");   // a line the compile pane must hold
    QTest::addColumn<QColor>("picture"); // centre of the next frame; invalid: not checked

    const QColor unchecked;
    const QColor green(0, 255, 0);

    // The stage table.
    QTest::newRow("start") << QStringList{} << 0 << true << true << "" << "" << "" << false
                           << false << 0 << linkOK << red;
    QTest::newRow("vertex pressed: its file")
        << QStringList{"vertex"} << 1 << true << false << "vs file" << "vs file" << "" << false
        << false << 0 << "" << unchecked;
    QTest::newRow("fragment pressed: its file")
        << QStringList{"fragment"} << 2 << false << true << "fs file" << "" << "fs file" << false
        << false << 0 << "" << unchecked;
    QTest::newRow("vertex then fragment: both files held")
        << QStringList{"vertex", "fragment"} << 2 << false << true << "fs file" << "vs file"
        << "fs file" << false << false << 0 << "" << unchecked;
    // Leaving the fragment stage stores the typed text, and coming back shows that instead of
    // reading the file again. The flag stays false, because only validating sets it.
    QTest::newRow("typed text kept across a switch and shown again")
        << QStringList{"fragment", "type green", "vertex", "fragment"} << 2 << false << true
        << "green" << "vs file" << "green" << false << false << 0 << "" << unchecked;

    // Validate.
    QTest::newRow("validate before any stage: nothing stored, files rebuilt")
        << QStringList{"type green", "mark pane", "validate"} << 0 << true << true << "green" << ""
        << "" << false << false << 0 << fragmentOK << red;
    // The vertex stage was never visited, so its source is empty, its flag stays false and it is
    // built from its file.
    QTest::newRow("validate typed text: drawn from memory")
        << QStringList{"fragment", "type green", "validate"} << 2 << false << true << "green" << ""
        << "green" << false << true << 0 << linkOK << green;
    // The first validate sets the flag although nothing was typed. The editor still shows the
    // file's own text, so the rewritten file replaces it, and the second validate draws blue.
    QTest::newRow("validate right after loading: flag set, the changed file taken up")
        << QStringList{"fragment", "validate", "write blue fs", "validate"} << 2 << false << true
        << "blue fs file" << "" << "blue fs file" << false << true << 0 << "" << blue;
    // One validate flags each stage whose source is held, not just the stage on screen.
    QTest::newRow("validate after both stages: both flags")
        << QStringList{"vertex", "fragment", "validate"} << 2 << false << true << "fs file"
        << "vs file" << "fs file" << true << true << 0 << vertexOK << red;
    // Emptying the text does not clear a flag set earlier, so the empty text itself is compiled
    // and fails. In the next row no flag was set before, and the same empty editor makes the stage
    // come from its file.
    QTest::newRow("emptied and validated with the flag set: empty stage fails")
        << QStringList{"fragment", "validate", "empty", "validate"} << 2 << false << true << ""
        << "" << "" << false << true << 0 << fragmentFailed << unchecked;
    QTest::newRow("emptied and validated with no flag: stage from its file")
        << QStringList{"fragment", "empty", "validate"} << 2 << false << true << "" << "" << ""
        << false << false << 0 << fragmentOK << red;

    // A missing file.
    QTest::newRow("missing file on a first visit: one box, nothing held")
        << QStringList{"remove fs", "fragment"} << 2 << false << true << "" << "" << "" << false
        << false << 1 << "" << unchecked;
    // A failed read leaves the source empty, so the second visit reads the file again and raises a
    // second box.
    QTest::newRow("missing file is tried again on the next visit")
        << QStringList{"remove fs", "fragment", "vertex", "fragment"} << 2 << false << true << ""
        << "vs file" << "" << false << false << 2 << "" << unchecked;
    QTest::newRow("file back by the next visit: read then")
        << QStringList{"remove fs", "fragment", "write blue fs", "vertex", "fragment"} << 2 << false
        << true << "blue fs file" << "vs file" << "blue fs file" << false << false << 1 << ""
        << unchecked;

    // Switching with an empty editor.
    QTest::newRow("empty editor, first visit: other source unchanged")
        << QStringList{"fragment", "empty", "vertex"} << 1 << true << false << "vs file"
        << "vs file" << "fs file" << false << false << 0 << "" << unchecked;
    // Unlike the row before, the vertex source is already held here, so the switch only swaps
    // texts and stores the empty editor as the fragment source. On a first visit the empty editor
    // is not stored, and the fragment source keeps its file text.
    QTest::newRow("empty editor, later visit: other source emptied")
        << QStringList{"vertex", "fragment", "empty", "vertex"} << 1 << true << false << "vs file"
        << "vs file" << "" << false << false << 0 << "" << unchecked;

    // Resets.
    QTest::newRow("reset of the stage shown: file shown, flag cleared")
        << QStringList{"fragment", "type green", "validate", "write blue fs", "reset fragment"} << 2
        << false << true << "blue fs file" << "" << "blue fs file" << false << false << 0 << ""
        << unchecked;
    // Typed text reaches its source only on a switch or a validate, so vertexSource is still the
    // file's text while the editor shows the edit.
    QTest::newRow("reset of the stage not shown: editor untouched")
        << QStringList{"fragment", "type green", "validate", "vertex", "type edited vs",
                       "reset fragment"}
        << 1 << true << false << "edited vs" << "vs file" << "fs file" << false << false << 0 << ""
        << unchecked;
    // Both flags are set by the validate; the reset clears the vertex one alone. The green text
    // typed later is on screen but not yet stored.
    QTest::newRow("reset vertex while fragment shown: vertex only")
        << QStringList{"vertex", "fragment", "validate", "type green", "reset vertex"} << 2 << false
        << true << "green" << "vs file" << "fs file" << false << true << 0 << "" << unchecked;
    // The source is back to the red file, yet the frame is still green and the pane still holds
    // the mark.
    QTest::newRow("reset never rebuilds: the edited picture stays")
        << QStringList{"fragment", "type green", "validate", "mark pane", "reset fragment"} << 2
        << false << true << "fs file" << "" << "fs file" << false << false << 0 << "untouched"
        << green;
    QTest::newRow("validate after a reset draws the file text")
        << QStringList{"fragment", "type green", "validate", "reset fragment", "validate"} << 2
        << false << true << "fs file" << "" << "fs file" << false << true << 0 << "" << red;
    // The flag is cleared even though the file cannot be read, so the lost edit is not kept as an
    // edited stage.
    QTest::newRow("reset with the file gone: one box, stage emptied, flag cleared")
        << QStringList{"fragment", "validate", "remove fs", "reset fragment"} << 2 << false << true
        << "" << "" << "" << false << false << 1 << "" << unchecked;
}

void tst_Editor::lifecycle()
{
    // What a back buffer holds after a swap is undefined in general, so the colour checks need a
    // platform where it can be relied on.
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QStringList, steps);
    QFETCH(int, editedType);
    QFETCH(bool, fragEnabled);
    QFETCH(bool, vertEnabled);
    QFETCH(QString, shown);
    QFETCH(QString, vertexSource);
    QFETCH(QString, fragmentSource);
    QFETCH(bool, vertexEdited);
    QFETCH(bool, fragmentEdited);
    QFETCH(int, warnings);
    QFETCH(QString, pane);
    QFETCH(QColor, picture);

    for (const QString& step : steps) {
        perform(step);
        if (QTest::currentTestFailed())
            return;
        // Override cursors form a stack, so a single set without its restore would still show
        // here. Checking after each step names the step that left it.
        QVERIFY2(!QApplication::overrideCursor(), qPrintable("cursor left set after " + step));
    }

    const ShaderEdit* editor = window->shaderEdit;
    QCOMPARE(window->editedShaderType, editedType);
    QCOMPARE(window->fragButton->isEnabled(), fragEnabled);
    QCOMPARE(window->vertButton->isEnabled(), vertEnabled);
    QCOMPARE(editor->toPlainText(), textOf(shown));
    QCOMPARE(editor->vertexSource, textOf(vertexSource));
    QCOMPARE(editor->fragmentSource, textOf(fragmentSource));
    QCOMPARE(editor->vertexEdited, vertexEdited);
    QCOMPARE(editor->fragmentEdited, fragmentEdited);
    QCOMPARE(boxes->seen.size(), warnings);
    for (const ModalWatcher::Box& box : boxes->seen)
        QCOMPARE(box.title, QString("Log warning"));
    const QString shownPane = paneText(window->compileOutput);
    QVERIFY2(shownPane.contains(pane), qPrintable(shownPane));
    if (picture.isValid()) {
        const QRgb centre = centrePixel(window->glWidget);
        QVERIFY2(closeTo(centre, picture.rgb()), qPrintable(QColor(centre).name()));
    }
}

// The stage has not been visited yet, so pressing its button has to read the missing file.
void tst_Editor::warningBoxForAMissingFile()
{
    QVERIFY(dir->remove("shaders/flat.vs"));
    perform("vertex");
    QCOMPARE(boxes->seen.size(), 1);
    const ModalWatcher::Box box = boxes->seen.first();
    QCOMPARE(box.title, QString("Log warning"));
    QCOMPARE(box.text, QString("Cannot read file shaders/flat.vs"));
    QCOMPARE(box.buttons.size(), 1);
    QVERIFY2(!box.overrideCursor, "the wait cursor is set only once the box is gone");
    QVERIFY(!QApplication::overrideCursor());
}

// A shader file is text: what looks like markup or an entity in it is shown as its characters.
void tst_Editor::fileShownAsItsCharacters_data()
{
    QTest::addColumn<QByteArray>("file");

    // Qt's guess at rich text looks for tags before the first line break, so the markup stands on
    // the first line, where a guessing setter would take it for HTML.
    QTest::newRow("tags and entities first")
        << QByteArray("// <b>bold</b> &amp; &lt;i&gt; &nbsp;\nvoid main(){gl_FragColor=vec4(1.0);}\n");
    QTest::newRow("an HTML document")
        << QByteArray("<html><body><p>void main()</p></body></html>\n");
}

void tst_Editor::fileShownAsItsCharacters()
{
    QFETCH(QByteArray, file);
    QVERIFY(dir->write("shaders/flat.fs", file));
    QTest::mouseClick(window->fragButton, Qt::LeftButton);
    // The bytes are plain ASCII, so Latin-1 gives the same characters as UTF-8. The final line
    // break is part of the comparison.
    QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(file));
    QCOMPARE(window->shaderEdit->fragmentSource, QString::fromLatin1(file));
}

// The wait cursor is up while the editor's text is replaced by a load, and already restored
// when a reset shows its re-read file.
void tst_Editor::waitCursorCoversEachLoad_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("cursorAtLastShow");

    QTest::newRow("first visit reads the file") << QStringList{"vertex"} << true;
    QTest::newRow("later visit shows memory") << QStringList{"vertex", "fragment", "vertex"} << true;
    QTest::newRow("reset of the stage shown") << QStringList{"fragment", "reset fragment"} << false;
}

void tst_Editor::waitCursorCoversEachLoad()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, cursorAtLastShow);

    bool cursorSet = false;
    int shows = 0;
    // The signal is emitted while the text is being replaced, so the slot sees the cursor as it is
    // at that moment. Each change overwrites cursorSet, which leaves the value of the last one.
    const auto watch = connect(window->shaderEdit, &QTextEdit::textChanged, this, [&] {
        cursorSet = QApplication::overrideCursor() != nullptr;
        if (cursorSet)
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ++shows;
    });
    for (const QString& step : steps)
        perform(step);
    // The slot holds references to locals of this function, and the editor lives on until
    // cleanup(), so the connection must end here.
    disconnect(watch);
    // Each step must have changed the text at least once. Without this, a row expecting false
    // could pass with no signal at all.
    QVERIFY(shows >= steps.size());
    QCOMPARE(cursorSet, cursorAtLastShow);
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Editor::getShaderAndLoadShaderIgnoreUnknownTypes()
{
    ShaderEdit* editor = window->shaderEdit;
    // Compares addresses: the caller gets the editor's own stored string, not a copy.
    QCOMPARE(editor->getShader(1), &editor->vertexSource);
    QCOMPARE(editor->getShader(2), &editor->fragmentSource);
    for (int type : {0, 3, -1})
        QCOMPARE(editor->getShader(type), static_cast<QString*>(nullptr));

    perform("fragment");
    perform("type green");
    // An unknown type must leave everything alone: the stage stays 2, and the typed text is not
    // even stored, so fragmentSource is still the file's text.
    editor->loadShader(3);
    QCOMPARE(editor->currentType, 2);
    QCOMPARE(editor->toPlainText(), textOf("green"));
    QCOMPARE(editor->fragmentSource, textOf("fs file"));
    QCOMPARE(editor->vertexSource, QString());
}

// Shader files are UTF-8 to the editor on every build, whatever the locale says.
void tst_Editor::fileTextIsReadAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // The three letters take two, three and two bytes; read as Latin-1, each byte would become a
    // character of its own.
    QTest::newRow("letters beyond ASCII") << QByteArray("// caf\xc3\xa9 \xe2\x82\xac 3\xc2\xb2\n")
                                          << QString::fromUtf8("// caf\u00e9 \u20ac 3\u00b2\n");
    QTest::newRow("a byte-order mark is not text") << QByteArray("\xef\xbb\xbf// bom\n") << QString("// bom\n");
    // 0xE9 opens a three-byte sequence, but a line break follows. That one byte becomes the
    // replacement character and the line break survives.
    QTest::newRow("a byte that is not UTF-8") << QByteArray("// caf\xe9\n")
                                              << QString("// caf") + QChar(QChar::ReplacementCharacter) + "\n";
}

// The file is rewritten before the stage is first visited, so the click reads the new bytes.
// Screen and stored source must both hold the decoded text.
void tst_Editor::fileTextIsReadAsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QVERIFY(dir->write("shaders/flat.vs", bytes));
    perform("vertex");
    QCOMPARE(window->shaderEdit->toPlainText(), shown);
    QCOMPARE(window->shaderEdit->vertexSource, shown);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_Editor)
#include "tst_editor.moc"
