/*
 * Drives a shader window over files in a temporary folder and checks what the user sees and keeps:
 * literal text in the pane, reports unchanged by Mesa's cache, the scroll position after a build,
 * clicks on logged lines, keyboard focus and the question before edited text is dropped. A row
 * gets fresh files from init(), may install a ModalWatcher with its own answer, and calls
 * startWindow(), which opens the pair "first". The watcher answers message boxes and records them
 * for the checks. cleanup() removes window, watcher and folder, while Mesa's cache, set up by
 * main(), carries over between rows.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDockWidget>
#include "glcompat.h"
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

const QByteArray red = flatFragmentShader(Qt::red);
const QByteArray passThrough = passThroughVertexShader();

// A fragment stage with an undeclared name on each of lines 3 to 14: a log longer than the pane.
QByteArray fragmentWithManyErrors()
{
    QByteArray text = "void main()\n{\n";
    for (int i = 0; i < 12; ++i)
        text += "    float v" + QByteArray::number(i) + " = missing" + QByteArray::number(i) + ";\n";
    return text + "    gl_FragColor = vec4(1.0);\n}\n";
}

// An undeclared name on line 4 of each stage.
const QByteArray fragmentErrorOnLine4 = "// fragment\nvoid main()\n{\n    gl_FragColor = vec4(nowhere);\n}\n";
const QByteArray vertexErrorOnLine4 = "// vertex\nvoid main()\n{\n    gl_Position = ftransform() * nowhere;\n}\n";

// The point (4, 4) lies just inside the viewport's top left corner, so the block found is the one
// the pane is scrolled to, not the document's first.
QString topLineOf(const QTextEdit* pane)
{
    return markName(PaneMark::of(pane->cursorForPosition(QPoint(4, 4)).block()));
}

// Returns the first match from the top, or an invalid block when there is none, so the result
// needs an isValid() check before use.
QTextBlock blockStartingWith(const QTextEdit* pane, const QString& start)
{
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(start))
            return block;
    }
    return QTextBlock();
}

// cursorRect() answers in viewport coordinates, and a text edit takes its mouse events through the
// viewport. The line must be scrolled into view, or the point falls outside. The 2 pixels to the
// right put the click on the line's first character instead of its edge.
void clickBlock(QTextEdit* pane, const QTextBlock& block)
{
    QTextCursor cursor(block);
    const QPoint at = pane->cursorRect(cursor).center() + QPoint(2, 0);
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Finds the box by its contents, so callers need no widget name. An item listed by two boxes would
// give the first one found; null means no box lists it.
QComboBox* comboBoxListing(const Window& window, const QString& item)
{
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        if (box->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            return box;
    }
    return nullptr;
}

// What a user's choice in a combo box does: the item becomes current, then the box says so.
void choose(const Window& window, const QString& item)
{
    QComboBox* box = comboBoxListing(window, item);
    QVERIFY(box);
    // Setting the index from code emits no textActivated, which Qt keeps for a user's choice,
    // hence the explicit emit. The index comes first so that a handler finds the box already
    // showing the new item.
    box->setCurrentIndex(box->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive));
    emit box->textActivated(item);
}

} // namespace

// What the user sees and keeps: a pane that tells the truth with Mesa's shader cache on, keys that
// go where the user clicked, and edited text that goes only when the user says so.
class tst_Safeguards : public QObject
{
    Q_OBJECT

public:
    QString cacheFolder;

private slots:
    void init();
    void cleanup();

    void paneShowsMarkupAsText_data();
    void paneShowsMarkupAsText();
    void warningBoxShowsNameAsText();
    void cacheLeavesThePaneAsItIs_data();
    void cacheLeavesThePaneAsItIs();
    // Qt Test runs the slots in declared order. This one starts no window, so it has to stay
    // behind the tests whose builds fill the cache.
    void cacheIsOn();
    void failedBuildOpensOnItsFirstFailure_data();
    void failedBuildOpensOnItsFirstFailure();
    void clickOnLoggedLineOpensIt_data();
    void clickOnLoggedLineOpensIt();
    void clickOnARemovedFilesLineOpensNothing();
    void clickOnAStageLineOpensNothing();
    void wireframeHintIsDrawnFilled();
    void clickGivesTheViewportTheKeys();
    void closingAsksFirst_data();
    void closingAsksFirst();
    void choosingAPairAsksFirst_data();
    void choosingAPairAsksFirst();
    void choosingATextureAsksNothing_data();
    void choosingATextureAsksNothing();
    void whatCountsAsUnsavedText_data();
    void whatCountsAsUnsavedText();

private:
    bool startWindow(const char* shader = "first");
    bool showDock();
    void editFragmentStage(bool edited);
    bool writeStageWithErrorOnLine4(int type);
    void verifyClickOpensNothing(const QTextBlock& line);

    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

void tst_Safeguards::init()
{
    // The files must exist before startWindow(), since the window opens on them. The names differ
    // across pairs, textures and cube maps, so choose() can find the right combo box from
    // "second", "wood" or "sea" alone.
    dir = std::make_unique<WorkDir>();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(dir->write("shaders/first.vs", passThrough));
    QVERIFY(dir->write("shaders/first.fs", red));
    QVERIFY(writeFlatShaderPair(*dir, "second", Qt::green));
    QVERIFY(dir->save("textures/crate.png", solidImage(4, 4, Qt::white)));
    QVERIFY(dir->save("textures/wood.png", solidImage(4, 4, Qt::gray)));
    QVERIFY(writeSolidCubeMap(*dir, "sky", Qt::blue));
    QVERIFY(writeSolidCubeMap(*dir, "sea", Qt::cyan));
}

void tst_Safeguards::cleanup()
{
    // The window goes first, while the watcher and the files still exist. The test object lives
    // through the whole run, so without these resets startWindow() would keep the last row's
    // watcher, with its answer and its recorded boxes.
    window.reset();
    boxes.reset();
    dir.reset();
}

bool tst_Safeguards::startWindow(const char* shader)
{
    // A watcher made by the test stays, because it carries the answer that row needs. Either way
    // one exists before the window does, so boxes shown during start-up are recorded too.
    if (!boxes)
        boxes = std::make_unique<ModalWatcher>();
    window = std::make_unique<ShownWindow>(shader, "textures/crate.png", "textures/sky", ShownWindow::Show::Active);
    return window->isShown();
}

// Shows the dock and waits until the layout has made room for it.
bool tst_Safeguards::showDock()
{
    if (!window->shaderEditVisible)
        window->toggleShaderEdition();
    return window->shaderDock->isVisible() && waitForDockLayout(*window);
}

// ---- The pane and the boxes show text as it is ---------------------------------------------------

void tst_Safeguards::paneShowsMarkupAsText_data()
{
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<bool>("fromEditor");
    // Read as HTML, the first text would come back from the pane as "bold and slanted", and the
    // entity row would lose its "&lt;". The column therefore holds the characters exactly as they
    // follow #error.
    QTest::addColumn<QString>("shown");
    QTest::newRow("tags in the file's #error")
        << QByteArray("#error <b>bold</b> and <i>slanted</i>\nvoid main() {}\n") << false
        << "<b>bold</b> and <i>slanted</i>";
    QTest::newRow("an entity in the file's #error")
        << QByteArray("#error &lt;not a tag&gt; <br>\nvoid main() {}\n") << false << "&lt;not a tag&gt; <br>";
    QTest::newRow("tags in the editor's #error")
        << QByteArray("#error <font color=red>red</font>\nvoid main() {}\n") << true
        << "<font color=red>red</font>";
}

void tst_Safeguards::paneShowsMarkupAsText()
{
    QFETCH(QByteArray, fragment);
    QFETCH(bool, fromEditor);
    QFETCH(QString, shown);

    QVERIFY(startWindow());
    if (fromEditor) {
        // Text and flag go together: the flag makes the reload build the stored text instead of
        // the file, which still holds the red shader here.
        window->shaderEdit->fragmentSource = QString::fromLatin1(fragment);
        window->shaderEdit->fragmentEdited = true;
    } else {
        QVERIFY(dir->write("shaders/first.fs", fragment));
    }
    window->glWidget->reloadShader();
    const QString pane = window->compileOutput->toPlainText();
    QVERIFY2(pane.contains(shown), qPrintable(pane));
}

void tst_Safeguards::warningBoxShowsNameAsText()
{
    QVERIFY(dir->write("shaders/a<b>c</b>.fs", red));
    QVERIFY(startWindow());
    // No such vertex file was written, so the load fails and gives one box. Its text alone proves
    // little, since the string is the same however it is drawn; plainText tells that tags are not
    // interpreted.
    window->loadShaderFile("a<i>b</i>.vs", 1);
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().text, QString("Cannot read file shaders/a<i>b</i>.vs"));
    QVERIFY(boxes->seen.first().plainText);
}

// ---- Mesa's shader cache ------------------------------------------------------------------------

void tst_Safeguards::cacheLeavesThePaneAsItIs_data()
{
    QTest::addColumn<QByteArray>("fragmentFile");
    QTest::addColumn<QByteArray>("vertexFile");
    QTest::addColumn<QString>("editedFragment");
    QTest::addColumn<QStringList>("expected");

    // Each row runs twice against the same cache: first with it cold, then warm with every text.
    for (const char* pass : {"cold", "warm"}) {
        // The red text is valid as a fragment stage and fails as a vertex stage; the pass-through
        // text is the reverse. A result remembered by text alone would give a wrong report in
        // these rows. The expected entries follow the pane's order: fragment, vertex, link, with
        // the log right after a stage that failed.
        QTest::addRow("fragment text in the vertex file, %s", pass)
            << red << red << QString() << paneOf({fragmentOK, vertexFailed, compilerLog, notLinked});
        QTest::addRow("vertex text in the fragment file, %s", pass)
            << passThrough << passThrough << QString() << paneOf({fragmentFailed, compilerLog, vertexOK, notLinked});
        QTest::addRow("the stages swapped, %s", pass)
            << passThrough << red << QString()
            << paneOf({fragmentFailed, compilerLog, vertexFailed, compilerLog, notLinked});
        QTest::addRow("edited vertex text as the fragment stage, %s", pass)
            << red << passThrough << QString::fromLatin1(passThrough)
            << paneOf({fragmentFailed, compilerLog, vertexOK, notLinked});
        QTest::addRow("a pair compiled before, %s", pass)
            << red << passThrough << QString() << paneOf({fragmentOK, vertexOK, linkOK});
    }
}

// The pair "first" (red fragment, pass-through vertex) links at start-up, so its two texts are in
// the cache before each row puts them into other stages.
void tst_Safeguards::cacheLeavesThePaneAsItIs()
{
    QFETCH(QByteArray, fragmentFile);
    QFETCH(QByteArray, vertexFile);
    QFETCH(QString, editedFragment);
    QFETCH(QStringList, expected);

    QVERIFY(dir->write("shaders/mixed.fs", fragmentFile));
    QVERIFY(dir->write("shaders/mixed.vs", vertexFile));
    QVERIFY(startWindow());
    // The rows depend on this first build: it brings both texts to Mesa as valid stages before
    // they turn up in the wrong one.
    QVERIFY(panePattern(paneOf({fragmentOK, vertexOK, linkOK})).match(paneText(window->compileOutput)).hasMatch());
    window->changeShaderHandle("mixed");
    QCOMPARE(*window->glWidget->shaderName, QString("mixed"));
    if (!editedFragment.isNull()) {
        window->shaderEdit->fragmentSource = editedFragment;
        window->shaderEdit->fragmentEdited = true;
        window->glWidget->reloadShader();
    }
    const QString pane = paneText(window->compileOutput);
    QVERIFY2(panePattern(expected).match(pane).hasMatch(), qPrintable(pane));
}

// The rows above ran with the cache: Mesa wrote it into this run's own folder.
void tst_Safeguards::cacheIsOn()
{
    QVERIFY(!qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DISABLE"));
    QVERIFY(!cacheFolder.isEmpty());
    // Polled instead of read once, so that entries written some time after the builds still count.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(cacheFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty(),
                             deadline(60000));
}

// ---- Where the pane opens after a build ---------------------------------------------------------

void tst_Safeguards::failedBuildOpensOnItsFirstFailure_data()
{
    QTest::addColumn<QByteArray>("fragment");
    QTest::addColumn<QByteArray>("vertex");
    QTest::addColumn<bool>("dockShownWhileBuilding");
    QTest::addColumn<QString>("topLine"); // empty: the pane shows its end

    QByteArray vertexWithManyErrors = passThrough;
    // Eleven undeclared names in one expression make a log long enough to scroll. The replacement
    // needs ftransform() in the shared text; without a match the stage would compile and the row
    // would fail.
    vertexWithManyErrors.replace("ftransform()", "ftransform() * a * b * c * d * e * f * g * h * i * j * k");
    QTest::newRow("fragment fails, dock shown") << fragmentWithManyErrors() << passThrough << true << fragmentFailed;
    // The pane is hidden during this build, so its position has to be right once the dock appears
    // and gets its size.
    QTest::newRow("fragment fails, dock shown after") << fragmentWithManyErrors() << passThrough << false
                                                      << fragmentFailed;
    QTest::newRow("vertex fails after a fine fragment") << red << vertexWithManyErrors << true << vertexFailed;
    QTest::newRow("both stages fine") << red << passThrough << true << QString();
}

void tst_Safeguards::failedBuildOpensOnItsFirstFailure()
{
    QFETCH(QByteArray, fragment);
    QFETCH(QByteArray, vertex);
    QFETCH(bool, dockShownWhileBuilding);
    QFETCH(QString, topLine);

    QVERIFY(startWindow());
    if (dockShownWhileBuilding)
        QVERIFY(showDock());
    QVERIFY(dir->write("shaders/first.fs", fragment));
    QVERIFY(dir->write("shaders/first.vs", vertex));
    QTest::keyClick(window->glWidget, Qt::Key_F5);
    if (!dockShownWhileBuilding)
        QVERIFY(showDock());

    QTextEdit* pane = window->compileOutput;
    // With nothing failed the pane has to stand at its end, where the link line is. Polling leaves
    // time for the layout, which may still change the scroll range.
    if (topLine.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum(), deadline());
        QVERIFY(paneText(pane).endsWith(linkOK + '\n'));
    } else {
        QVERIFY(pane->verticalScrollBar()->maximum() > 0); // the log is longer than the pane
        QTRY_COMPARE_WITH_TIMEOUT(topLineOf(pane), topLine, deadline());
    }
}

// ---- A click on a logged line opens it -----------------------------------------------------------

namespace {
// A user's command given to the window.
using Command = std::function<void(Window&)>;

void typeAtTheStartOfTheFragmentStage(Window& window)
{
    window.editFragShader();
    window.shaderEdit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(window.shaderEdit, "// typed");
    QTest::keyClick(window.shaderEdit, Qt::Key_Return);
}
} // namespace
// Lets a Command travel through test columns and QFETCH. The macro specialises a Qt template and
// has to stand at global scope, which is why the unnamed namespace closes before it.
Q_DECLARE_METATYPE(Command)

void tst_Safeguards::clickOnLoggedLineOpensIt_data()
{
    QTest::addColumn<int>("failingStage");
    QTest::addColumn<Command>("before"); // what the user did before the click
    QTest::addColumn<QByteArray>("shown");          // the editor's text after the click
    QTest::addColumn<QByteArray>("fragmentSource"); // the fragment stage's stored text

    const Command nothing = [](Window&) {};
    const QByteArray typed = "// typed\n";
    QTest::newRow("fragment, none loaded") << 2 << nothing << fragmentErrorOnLine4 << fragmentErrorOnLine4;
    QTest::newRow("vertex, none loaded") << 1 << nothing << vertexErrorOnLine4 << QByteArray();
    // Typing reaches fragmentSource when another stage is shown. A click on a vertex line
    // therefore stores typed + red, while in the next row the fragment stage stays in the editor
    // and its stored text remains as loaded.
    QTest::newRow("vertex, fragment edited")
        << 1 << Command(typeAtTheStartOfTheFragmentStage) << vertexErrorOnLine4 << typed + red;
    QTest::newRow("fragment, fragment edited")
        << 2 << Command(typeAtTheStartOfTheFragmentStage) << typed + fragmentErrorOnLine4 << fragmentErrorOnLine4;
}

// The stage opens with the cursor at the start of the line named, whatever the text now holds.
void tst_Safeguards::clickOnLoggedLineOpensIt()
{
    QFETCH(int, failingStage);
    QFETCH(Command, before);
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, fragmentSource);

    QVERIFY(writeStageWithErrorOnLine4(failingStage));
    QVERIFY(startWindow());
    // The pane is in the dock: a user sees it to click it.
    QVERIFY(showDock());
    before(*window);
    QTextEdit* pane = window->compileOutput;
    const QTextBlock logLine = blockStartingWith(pane, "0:4(");
    QVERIFY2(logLine.isValid(), qPrintable(pane->toPlainText()));
    clickBlock(pane, logLine);

    ShaderEdit* editor = window->shaderEdit;
    QVERIFY(window->shaderEditVisible);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->isVisible(), deadline());
    QCOMPARE(window->editedShaderType, failingStage);
    QVERIFY(editor->hasFocus());
    // The button of the stage being shown is disabled, so for failingStage 1 (vertex) it is the
    // fragment button that can be clicked.
    QCOMPARE(window->fragButton->isEnabled(), failingStage == 1);
    QCOMPARE(window->vertButton->isEnabled(), failingStage == 2);
    QCOMPARE(editor->toPlainText(), QString::fromLatin1(shown));
    QCOMPARE(editor->fragmentSource, QString::fromLatin1(fragmentSource));
    QCOMPARE(editor->textCursor().blockNumber(), 3);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
    QVERIFY(boxes->seen.isEmpty());
}

void tst_Safeguards::clickOnARemovedFilesLineOpensNothing()
{
    QVERIFY(writeStageWithErrorOnLine4(2));
    QVERIFY(startWindow());
    QVERIFY(showDock());
    // The log was made while the file existed. No stage has been loaded into the editor, so at the
    // click there is no held text to show in the file's place.
    QVERIFY(dir->remove("shaders/first.fs"));
    verifyClickOpensNothing(blockStartingWith(window->compileOutput, "0:4("));
}

void tst_Safeguards::clickOnAStageLineOpensNothing()
{
    QVERIFY(writeStageWithErrorOnLine4(2));
    QVERIFY(startWindow());
    QVERIFY(showDock());
    verifyClickOpensNothing(paragraphMarked(window->compileOutput, fragmentFailed));
}

bool tst_Safeguards::writeStageWithErrorOnLine4(int type)
{
    return type == 1 ? dir->write("shaders/first.vs", vertexErrorOnLine4)
                     : dir->write("shaders/first.fs", fragmentErrorOnLine4);
}

void tst_Safeguards::verifyClickOpensNothing(const QTextBlock& line)
{
    // Takes dock, stage and text before the click and compares them after it, so the starting
    // state does not matter. Callers make this their last step, because a failed check returns
    // from this helper only.
    QVERIFY2(line.isValid(), qPrintable(window->compileOutput->toPlainText()));
    const bool dockWasShown = window->shaderEditVisible;
    const QString textBefore = window->shaderEdit->toPlainText();
    const int stageBefore = window->editedShaderType;
    clickBlock(window->compileOutput, line);
    QCOMPARE(window->shaderEditVisible, dockWasShown);
    QCOMPARE(window->editedShaderType, stageBefore);
    QCOMPARE(window->shaderEdit->toPlainText(), textBefore);
    QVERIFY(boxes->seen.isEmpty());
}

// ---- The frame's hint and the keys --------------------------------------------------------------

void tst_Safeguards::wireframeHintIsDrawnFilled()
{
    QVERIFY(startWindow());
    GLWidget* viewport = window->glWidget;
    viewport->objectIndex = 3; // nothing but the marker and the hint
    // The bottom left 240 by 40 pixels of a frame drawn anew at each call, so a change of the
    // wireframe flag has its effect on the next image.
    const auto hintArea = [viewport] {
        const QImage frame = redrawnFrame(viewport);
        return frame.copy(0, frame.height() - 40, 240, 40);
    };
    const QImage filled = hintArea();
    viewport->wireframe = true;
    const QImage outlined = hintArea();
    QCOMPARE(outlined, filled);
    // The area has 240 * 40 = 9600 pixels, and those not close to grey 51 are taken for the hint.
    // Without this count two images with no hint in them would also pass as equal.
    const int hintPixels = filled.width() * filled.height() - pixelsCloseTo(filled, qRgb(51, 51, 51));
    QVERIFY(hintPixels > 50);

    // glGetIntegerv needs a current context. GL_POLYGON_MODE may return two values, for front and
    // back faces, so the array has room for both.
    viewport->makeCurrent();
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    QCOMPARE(modes[0], GLint(GL_LINE)); // the frame leaves wireframe drawing on
}

void tst_Safeguards::clickGivesTheViewportTheKeys()
{
    QVERIFY(startWindow());
    QVERIFY(showDock());
    window->editFragShader();
    const QString text = window->shaderEdit->toPlainText();
    QTest::mouseClick(window->shaderEdit->viewport(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderEdit->hasFocus(), deadline());

    QTest::mouseClick(window->glWidget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTRY_VERIFY_WITH_TIMEOUT(window->glWidget->hasFocus(), deadline());
    // The key goes to whichever widget has the focus, as a real one would. Had the editor kept it,
    // a "w" would land in the text and the wireframe flag would stay off.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W);
    QVERIFY(window->glWidget->wireframe);
    QCOMPARE(window->shaderEdit->toPlainText(), text);
}

// ---- Edited text goes only when the user says so -------------------------------------------------

namespace {
// What a command that is declined must leave as it was.
struct Held {
    QString editorText;
    QString pane;
    QString shader;
    QString tex2D;
    QString cube;
    GLuint program = 0;
    QStringList boxes;

    // Copies the values behind the viewport's pointers, so the record stays as it is while the
    // window changes. The initialisers follow the order of the fields, which has to be kept when
    // one is added.
    static Held of(const Window& window)
    {
        Held held{window.shaderEdit->toPlainText(), window.compileOutput->toPlainText(),
                  *window.glWidget->shaderName, *window.glWidget->tex2DPath, *window.glWidget->texCubePath,
                  window.glWidget->program->programId(), {}};
        // The item shown by each box counts, because choose() moves the box before the window can
        // ask; a declined choice has to put it back.
        for (QComboBox* box : window.findChildren<QComboBox*>())
            held.boxes << box->currentText();
        return held;
    }
    bool operator==(const Held& other) const
    {
        return editorText == other.editorText && pane == other.pane && shader == other.shader
            && tex2D == other.tex2D && cube == other.cube && program == other.program && boxes == other.boxes;
    }
};

// Cancel is both the default and the Escape button, so neither a stray Enter nor Escape loses the
// text.
void verifyTheQuestion(const ModalWatcher::Box& box, const QWidget* window)
{
    QCOMPARE(box.title, QString("Edited shader text"));
    QCOMPARE(box.text, QString("The edited shader text is not saved in any file and will be lost."));
    QCOMPARE(box.buttons.size(), 3); // Save, Discard, Cancel
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.defaultButton, QMessageBox::Cancel);
    QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    QCOMPARE(box.parent, window);
}
} // namespace

// The fragment stage shown in the editor, with "// more" typed at its end when edited.
void tst_Safeguards::editFragmentStage(bool edited)
{
    window->editFragShader();
    ShaderEdit* editor = window->shaderEdit;
    // Focus and cursor are set in both cases, so an edited and an unedited run differ only in the
    // keys typed; the empty string types none.
    editor->setFocus(Qt::OtherFocusReason);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, edited ? "// more" : "");
}

void tst_Safeguards::closingAsksFirst_data()
{
    QTest::addColumn<Command>("close");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("closes");

    // The last command sends the event to the widget's QWindow, the way the platform delivers a
    // close from the window's frame, instead of calling close() from the test.
    const std::pair<const char*, Command> commands[] = {
        {"Escape in the editor", [](Window& w) { QTest::keyClick(w.shaderEdit, Qt::Key_Escape); }},
        {"Q", [](Window& w) { QTest::keyClick(w.glWidget, Qt::Key_Q); }},
        {"window manager's close",
         [](Window& w) {
             QCloseEvent close;
             QApplication::sendEvent(w.windowHandle(), &close);
         }},
    };
    for (const auto& [name, command] : commands) {
        // The unedited row asks nothing, so its answer goes unused.
        QTest::addRow("%s, unedited", name) << command << false << int(QMessageBox::Discard) << 0 << true;
        QTest::addRow("%s, Discard", name) << command << true << int(QMessageBox::Discard) << 1 << true;
        QTest::addRow("%s, Cancel", name) << command << true << int(QMessageBox::Cancel) << 1 << false;
    }
}

// A close, carried out or not, changes nothing of what the window holds.
void tst_Safeguards::closingAsksFirst()
{
    QFETCH(Command, close);
    QFETCH(bool, edited);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, closes);

    boxes = std::make_unique<ModalWatcher>(QMessageBox::StandardButton(answer));
    QVERIFY(startWindow());
    QVERIFY(showDock());
    editFragmentStage(edited);
    const Held before = Held::of(*window);

    close(*window);
    QCOMPARE(boxes->seen.size(), questions);
    for (const ModalWatcher::Box& box : boxes->seen)
        verifyTheQuestion(box, window.get());
    QCOMPARE(window->isVisible(), !closes);
    // A closed window is hidden, not destroyed, because the test owns it, so its contents can
    // still be read and compared.
    QVERIFY(Held::of(*window) == before);
}

void tst_Safeguards::choosingAPairAsksFirst_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("chosen");

    QTest::newRow("unedited") << false << int(QMessageBox::Discard) << 0 << true;
    QTest::newRow("Discard") << true << int(QMessageBox::Discard) << 1 << true;
    QTest::newRow("Cancel") << true << int(QMessageBox::Cancel) << 1 << false;
}

// A pair carried out empties the editor for the new pair's texts; declined, nothing changes.
void tst_Safeguards::choosingAPairAsksFirst()
{
    QFETCH(bool, edited);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, chosen);

    boxes = std::make_unique<ModalWatcher>(QMessageBox::StandardButton(answer));
    QVERIFY(startWindow());
    QVERIFY(showDock());
    editFragmentStage(edited);
    const Held before = Held::of(*window);

    choose(*window, "second");
    QCOMPARE(boxes->seen.size(), questions);
    for (const ModalWatcher::Box& box : boxes->seen)
        verifyTheQuestion(box, window.get());
    QCOMPARE(*window->glWidget->shaderName == "second", chosen);
    QCOMPARE(window->shaderEdit->toPlainText() == QString::fromLatin1(flatFragmentShader(Qt::green)), chosen);
    // Equality after Cancel includes the combo box, which choose() had already moved to "second".
    QCOMPARE(Held::of(*window) == before, !chosen);
}

void tst_Safeguards::choosingATextureAsksNothing_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("edited");

    // Nothing is lost, so nothing is asked; a Cancel would keep the old texture.
    QTest::newRow("2D texture, unedited") << "wood" << false;
    QTest::newRow("2D texture, edited") << "wood" << true;
    QTest::newRow("cube map, unedited") << "sea" << false;
    QTest::newRow("cube map, edited") << "sea" << true;
}

// A texture choice keeps the editor's text as it is.
void tst_Safeguards::choosingATextureAsksNothing()
{
    QFETCH(QString, item);
    QFETCH(bool, edited);

    boxes = std::make_unique<ModalWatcher>(QMessageBox::Cancel);
    QVERIFY(startWindow());
    QVERIFY(showDock());
    editFragmentStage(edited);
    const QString textBefore = window->shaderEdit->toPlainText();

    choose(*window, item);
    QVERIFY(boxes->seen.isEmpty());
    // Both paths are looked at, since a row names the item but not which of the two textures it
    // changes.
    const QStringList paths{*window->glWidget->tex2DPath, *window->glWidget->texCubePath};
    QVERIFY2(paths.contains("textures/" + item), qPrintable(paths.join(' ')));
    QCOMPARE(window->shaderEdit->toPlainText(), textBefore);
}

void tst_Safeguards::whatCountsAsUnsavedText_data()
{
    // Steps are words separated by blanks and carried out from left to right. "crlf" and "nbsp"
    // stand before "fragment" so that the file is rewritten before the stage loads it.
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<bool>("asked");

    QTest::newRow("nothing loaded") << QByteArray("") << false;
    QTest::newRow("a stage loaded, unchanged") << QByteArray("fragment") << false;
    QTest::newRow("both stages loaded, unchanged") << QByteArray("fragment vertex fragment") << false;
    QTest::newRow("typed into the shown stage") << QByteArray("fragment type") << true;
    // Typing "x" and deleting it brings back the file's text, so it is the content that decides,
    // not the fact that keys were pressed.
    QTest::newRow("typed, then undone by hand") << QByteArray("fragment type untype") << false;
    QTest::newRow("the stored stage edited, the shown one not") << QByteArray("fragment type vertex") << true;
    // Validating builds the text but writes no file, so it still counts as unsaved.
    QTest::newRow("edited and validated") << QByteArray("fragment type validate") << true;
    QTest::newRow("validated unchanged") << QByteArray("fragment validate") << false;
    QTest::newRow("the shown stage's file removed") << QByteArray("fragment remove") << true;
    // A text edit turns CR LF into its own line breaks and gives a no-break space back as a plain
    // one. Neither is the user's edit, yet a byte comparison with the file would see a difference.
    QTest::newRow("file with CR LF line ends, unchanged") << QByteArray("crlf fragment") << false;
    QTest::newRow("file with a no-break space, unchanged") << QByteArray("nbsp fragment") << false;
    QTest::newRow("typed before any stage was chosen") << QByteArray("type") << false;
    QTest::newRow("the editor emptied") << QByteArray("fragment empty") << false;
}

// Choosing a pair asks exactly when a stage's text held by the editor differs from its file.
void tst_Safeguards::whatCountsAsUnsavedText()
{
    QFETCH(QByteArray, steps);
    QFETCH(bool, asked);

    // With Cancel the pair shows the outcome as well: it stays "first" when asked and becomes
    // "second" when not.
    boxes = std::make_unique<ModalWatcher>(QMessageBox::Cancel);
    QVERIFY(startWindow());
    QVERIFY(showDock());
    ShaderEdit* editor = window->shaderEdit;
    // An empty value splits into one empty word, which matches no branch, so that row goes
    // straight to the choice.
    for (const QByteArray& step : steps.split(' ')) {
        if (step == "fragment") {
            window->editFragShader();
        } else if (step == "vertex") {
            window->editVertexShader();
        } else if (step == "type") {
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, "x");
        } else if (step == "untype") {
            QTest::keyClick(editor, Qt::Key_Backspace);
        } else if (step == "validate") {
            buttonNamed(*window, "Validate shader")->click();
        } else if (step == "remove") {
            QVERIFY(dir->remove("shaders/first.fs"));
        } else if (step == "crlf") {
            QByteArray text = red;
            QVERIFY(dir->write("shaders/first.fs", text.replace("\n", "\r\n")));
        } else if (step == "nbsp") {
            // C2 A0 is the no-break space in UTF-8. A hex escape takes in every hex digit after
            // it, so the next character must not be one; the "n" ends it.
            QVERIFY(dir->write("shaders/first.fs", "// a\xc2\xa0no-break space\n" + red));
        } else if (step == "empty") {
            editor->clear();
        }
    }
    QVERIFY(boxes->seen.isEmpty());
    choose(*window, "second");
    QCOMPARE(boxes->seen.size(), asked ? 1 : 0);
    QCOMPARE(*window->glWidget->shaderName, asked ? QString("first") : QString("second"));
}

// Mesa's shader cache as users have it, in a folder of this run's own.
int main(int argc, char** argv)
{
    // Declared first and so destroyed last, which keeps the folder in place until the test and the
    // application are gone.
    QTemporaryDir cache;
    // The environment is set before the application exists, so that it holds by the time Mesa is
    // loaded. That is why this test has its own main() instead of QTEST_MAIN.
    qunsetenv("MESA_SHADER_CACHE_DISABLE");
    qputenv("MESA_SHADER_CACHE_DIR", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    tst_Safeguards test;
    test.cacheFolder = cache.path();
    return QTest::qExec(&test, argc, argv);
}

#include "tst_safeguards.moc"
