/*
 * Drives a real window with clicks and key presses, then checks what a save did to the shader
 * files, the editor, the compile pane and the picture. The tests call start(), which builds a
 * folder with a pair drawn in red and opens the window on it; edit() types a new text, and the
 * save comes from Ctrl+S, saveShader() or the question box. They share a folder, a box watcher and
 * a window, dropped by cleanup(). A test that wants its own answer to boxes must create the
 * watcher before start().
 */
#include "assets.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QPushButton>
#include <QtTest>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

using namespace testsupport;

namespace {
// The files on disk draw red and the typed fragment text draws green, so the centre pixel tells
// which of the two is in the picture.
const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const char greenFragment[] = "void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}";
const char editedVertex[] = "void main(){gl_Position=ftransform();}";

// Type 1 is the vertex stage and any other value gives the fragment file: stagePath("pair", 2) is
// "shaders/pair.fs". The path is relative, so it depends on the current folder. Bytes are joined
// as they are, which keeps a name that is not UTF-8 intact.
QByteArray stagePath(const QByteArray& pair, int type)
{
    return "shaders/" + pair + (type == 1 ? ".vs" : ".fs");
}

// An unreadable path gives a marker text instead of a failure, so a directory in the file's place
// compares equal before and after a save that was refused.
QByteArray fileBytes(const QByteArray& path)
{
    const Catalogue::ShaderFile file = Catalogue::readShaderFile(path);
    return file.status == Catalogue::ShaderFile::Status::Read ? file.bytes : QByteArray("<unreadable>");
}

// A folder that cannot be opened gives an empty list. Latin-1 turns each byte into one character,
// so the byte 0xE9 in a name survives where UTF-8 decoding would lose it. The list is sorted
// because readdir() promises no order.
QStringList entries(const char* folder)
{
    QStringList names;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            const QString name = QString::fromLatin1(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        closedir(dir);
    }
    names.sort();
    return names;
}

// Titles stay in the order the boxes were seen, so a comparison checks the sequence as well as the
// number of boxes.
QStringList boxTitles(const ModalWatcher& boxes)
{
    QStringList titles;
    for (const ModalWatcher::Box& box : boxes.seen)
        titles << box.title;
    return titles;
}

// Button texts in a fixed order, whatever the style's order of showing them.
QStringList buttonSet(QStringList buttons)
{
    // The ampersand marks a button's shortcut letter and may differ with the style: "&Save" and
    // "Save" both end up as "Save".
    buttons.replaceInStrings("&", "");
    buttons.sort();
    return buttons;
}

} // namespace

// Saving the edited texts: Ctrl+S, the boxes it may ask or tell, and the question before edits
// are lost, each with the files, the editor, the pane and the picture afterwards.
class tst_Save : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot after each test function, and after each row of one that has data,
    // also when it failed or was skipped.
    void cleanup();
    void saveWritesTheUnsavedStages_data();
    void saveWritesTheUnsavedStages();
    void cannotSave_data();
    void cannotSave();
    void fileChangedOnDisk_data();
    void fileChangedOnDisk();
    void outsideChangeToTheOtherStage_data();
    void outsideChangeToTheOtherStage();
    void saveInTheQuestionBox_data();
    void saveInTheQuestionBox();

private:
    bool start(const QByteArray& pair = "pair");
    void edit(int type, const char* text);
    void pressSave(QWidget* focus);
    QWidget* widgetNamed(const QString& name) const;

    // The watcher and the window work on top of the folder, so the folder is declared first:
    // members are destroyed in reverse order, the same order cleanup() uses.
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

void tst_Save::cleanup()
{
    // The window goes first, while the watcher and the folder it was opened on still exist.
    window.reset();
    boxes.reset();
    dir.reset();
}

// A pair drawn in red, the dock open; the folders may be read by an ordinary user.
bool tst_Save::start(const QByteArray& pair)
{
    dir = std::make_unique<WorkDir>();
    // Mode 0755 lets another user enter and read the folder but not write in it, which the rows
    // run as an ordinary user depend on. The conditions stop at the first failure, and "shaders"
    // has to exist before the files are written into it.
    if (!dir->isValid() || chmod(QFile::encodeName(dir->path()).constData(), 0755) != 0 || !dir->mkdir("shaders")
        || !writeByteNamedFile(stagePath(pair, 1), passThroughVertexShader())
        || !writeByteNamedFile(stagePath(pair, 2), flatFragmentShader(red)) || !writeFlatShaderPair(*dir, "other", red))
        return false;
    // A watcher made by the test beforehand is kept, since it carries the answer that test needs;
    // replacing it here would lose that answer.
    if (!boxes)
        boxes = std::make_unique<ModalWatcher>();
    window = std::make_unique<ShownWindow>(pair.constData(), "textures/none.png", "textures/none",
                                           ShownWindow::Show::Active);
    if (!window->isShown())
        return false;
    window->toggleShaderEdition();
    return QTest::qWaitFor([this] { return window->shaderDock->isVisible(); }, deadline());
}

// Shows the stage and types the text over it.
void tst_Save::edit(int type, const char* text)
{
    QTest::mouseClick(type == 1 ? window->vertButton : window->fragButton, Qt::LeftButton);
    // Selecting everything makes the first typed character replace the loaded text. Without it the
    // new text would be mixed into the old one, and the comparisons with the exact typed text
    // would fail.
    QTest::keyClick(window->shaderEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->shaderEdit, QString::fromLatin1(text));
}

void tst_Save::pressSave(QWidget* focus)
{
    // A box shown before may have taken the activation with it; the window's shortcuts need it.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get(), deadline()));
    // Focus is set once the window is active, and the key then goes to that same widget, so a row
    // shows that the shortcut works from there.
    focus->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
}

QWidget* tst_Save::widgetNamed(const QString& name) const
{
    if (name == "editor")
        return window->shaderEdit;
    if (name == "pane")
        return window->compileOutput;
    // Any other name, such as "viewport" in the rows, ends up here.
    return window->glWidget;
}

void tst_Save::saveWritesTheUnsavedStages_data()
{
    QTest::addColumn<QByteArray>("pair");
    QTest::addColumn<bool>("fragmentEdited");
    QTest::addColumn<bool>("vertexEdited");
    QTest::addColumn<int>("shown"); // the stage in the editor when Ctrl+S is pressed
    QTest::addColumn<QString>("focus");

    QTest::newRow("the stage shown, from the editor") << QByteArray("pair") << true << false << 2 << "editor";
    // The edited stage is hidden behind the other one here, so a save that looked at the visible
    // text alone would miss it.
    QTest::newRow("the other stage, from the viewport") << QByteArray("pair") << false << true << 2 << "viewport";
    QTest::newRow("both stages, from the pane") << QByteArray("pair") << true << true << 1 << "pane";
    QTest::newRow("nothing unsaved") << QByteArray("pair") << false << false << 2 << "editor";
    // The byte 0xE9 followed by the end of the name is not valid UTF-8, so this row fails if the
    // path is passed through a UTF-8 conversion on its way to the file.
    QTest::newRow("a pair whose name is not UTF-8") << QByteArray("caf\xe9") << true << true << 2 << "editor";
}

void tst_Save::saveWritesTheUnsavedStages()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, pair);
    QFETCH(bool, fragmentEdited);
    QFETCH(bool, vertexEdited);
    QFETCH(int, shown);
    QFETCH(QString, focus);

    QVERIFY(start(pair));
    // Both stages are shown once so that the editor holds both texts, even in rows that edit one
    // or none of them.
    QTest::mouseClick(window->vertButton, Qt::LeftButton);
    QTest::mouseClick(window->fragButton, Qt::LeftButton);
    if (vertexEdited)
        edit(1, editedVertex);
    if (fragmentEdited)
        edit(2, greenFragment);
    QTest::mouseClick(shown == 1 ? window->vertButton : window->fragButton, Qt::LeftButton);
    window->shaderEdit->validate(); // both texts held: both flags set
    const QString shownText = window->shaderEdit->toPlainText();
    QTextCursor cursor = window->shaderEdit->textCursor();
    // The cursor is moved away from the start so that a text set anew, which puts it back at 0,
    // would be noticed. With the green fragment text shown, the position to keep is 48, the length
    // of that text.
    cursor.movePosition(QTextCursor::End);
    window->shaderEdit->setTextCursor(cursor);
    const int cursorPosition = cursor.position();
    const bool undoBefore = window->shaderEdit->document()->isUndoAvailable();
    // The stamps are taken after the edits and just before the save. Comparing bytes alone would
    // not reveal a file rewritten with the same contents.
    const QByteArray vertexBefore = Catalogue::fileStamp(stagePath(pair, 1));
    const QByteArray fragmentBefore = Catalogue::fileStamp(stagePath(pair, 2));
    // A rebuild replaces the pane's text, so a mark that is still there after the save means that
    // no rebuild took place.
    markPane(*window);

    pressSave(widgetNamed(focus));

    QVERIFY(boxes->seen.isEmpty());
    QCOMPARE(fileBytes(stagePath(pair, 2)),
             fragmentEdited ? QByteArray(greenFragment) : flatFragmentShader(red));
    QCOMPARE(fileBytes(stagePath(pair, 1)), vertexEdited ? QByteArray(editedVertex) : passThroughVertexShader());
    // A stage with nothing unsaved is not written at all.
    if (!fragmentEdited)
        QCOMPARE(Catalogue::fileStamp(stagePath(pair, 2)), fragmentBefore);
    if (!vertexEdited)
        QCOMPARE(Catalogue::fileStamp(stagePath(pair, 1)), vertexBefore);
    // The full list of names also catches a temporary file left beside the shaders.
    QCOMPARE(entries("shaders"), sorted({QString::fromLatin1(pair) + ".fs", QString::fromLatin1(pair) + ".vs",
                                         "other.fs", "other.vs"}));
    // The edited flag of a written stage goes: its file holds its text.
    QCOMPARE(window->shaderEdit->fragmentEdited, !fragmentEdited);
    QCOMPARE(window->shaderEdit->vertexEdited, !vertexEdited);
    // A flag that is still set does not by itself mean unsaved text. In the first row validate()
    // set both flags and the save cleared the fragment's; vertexEdited stays true, yet nothing is
    // unsaved because the vertex text was never changed.
    QVERIFY(!window->shaderEdit->holdsUnsavedText());
    // The editor keeps its text, cursor and undo history.
    QCOMPARE(window->shaderEdit->toPlainText(), shownText);
    QCOMPARE(window->shaderEdit->textCursor().position(), cursorPosition);
    QCOMPARE(window->shaderEdit->document()->isUndoAvailable(), undoBefore);

    const bool written = fragmentEdited || vertexEdited;
    // With nothing unsaved, Ctrl+S leaves the pane alone; one written stage is enough for a
    // rebuild.
    QCOMPARE(paneIsMarked(*window), !written);
    if (written) {
        QVERIFY2(panePattern(paneOf({fragmentOK, vertexOK, linkOK})).match(paneText(window->compileOutput)).hasMatch(),
                 qPrintable(paneText(window->compileOutput)));
    }
    // The fragment stage alone decides the colour, so a row that edits just the vertex stage still
    // draws red.
    QVERIFY(closeTo(centrePixel(window->glWidget), (fragmentEdited ? green : red).rgb()));

    // The save's own file events lead to no second rebuild.
    markPane(*window);
    // The mark is set again after the save's own rebuild, and the watch must have caught up before
    // the check: looking too early would pass before a late file event had its chance to rebuild.
    QVERIFY(watchCaughtUp(*dir, *window));
    QVERIFY(paneIsMarked(*window));
}

void tst_Save::cannotSave_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<bool>("vertexEdited");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("pair");

    QTest::newRow("a folder that cannot be written")
        << "read-only folder" << false
        << "Cannot save shaders/pair.fs: the folder shaders cannot be written (Permission denied)" << QByteArray("pair");
    // Two refused stages share one box, a line for each, the fragment file before the vertex file.
    QTest::newRow("a folder that cannot be written, both stages")
        << "read-only folder" << true
        << "Cannot save shaders/pair.fs: the folder shaders cannot be written (Permission denied)\n"
           "Cannot save shaders/pair.vs: the folder shaders cannot be written (Permission denied)"
        << QByteArray("pair");
    QTest::newRow("a directory in the file's place")
        << "directory" << false << "Cannot save shaders/pair.fs: Is a directory" << QByteArray("pair");
    QTest::newRow("a full disk (a file size limit)")
        << "size limit" << false << "Cannot save shaders/pair.fs: File too large" << QByteArray("pair");
    // A name that is not UTF-8 is written as the box of pairs lists it: its bytes read as Latin-1.
    QTest::newRow("a folder that cannot be written, a name that is not UTF-8")
        << "read-only folder" << false
        << QString::fromLatin1("Cannot save shaders/caf\xe9.fs: the folder shaders cannot be written (Permission denied)")
        << QByteArray("caf\xe9");
}

// A stage that cannot be written stays as it was, and the box says why.
void tst_Save::cannotSave()
{
    QFETCH(QString, obstacle);
    QFETCH(bool, vertexEdited);
    QFETCH(QString, message);
    QFETCH(QByteArray, pair);

    QVERIFY(start(pair));
    if (obstacle == "directory") {
        // The obstacle is put in place after start(), because the window has to load a readable
        // pair first.
        QVERIFY(dir->remove("shaders/pair.fs"));
        QVERIFY(dir->mkdir("shaders/pair.fs"));
    }
    if (vertexEdited)
        edit(1, editedVertex);
    // The fragment stage is edited last and so is the one shown, which the check of the editor's
    // text further down relies on.
    edit(2, greenFragment);
    window->shaderEdit->validate();
    const QStringList before = entries("shaders");
    const QByteArray vertexFile = fileBytes(stagePath(pair, 1));
    const QByteArray fragmentFile = fileBytes(stagePath(pair, 2));
    // Boxes seen during the setup are dropped, so the count below covers the save alone.
    boxes->seen.clear();
    markPane(*window);
    {
        // The block limits how long the obstacles last: both guards end with it, so the checks
        // below read the files with the suite's own permissions and without the size limit. They
        // are created after the setup, which has to write files itself.
        std::unique_ptr<OrdinaryUser> user;
        if (obstacle == "read-only folder") {
            user = std::make_unique<OrdinaryUser>();
            if (!user->isActive())
                QSKIP("cannot take an ordinary user's permissions here");
        }
        std::unique_ptr<FileSizeLimit> limit;
        if (obstacle == "size limit") {
            limit = std::make_unique<FileSizeLimit>();
            QVERIFY(limit->isActive());
        }
        pressSave(window->shaderEdit);
    }

    // One box is expected even in the row where two stages are refused.
    QCOMPARE(boxes->seen.size(), 1);
    const ModalWatcher::Box& box = boxes->seen.first();
    QCOMPARE(box.title, QString("Cannot save"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.parent, static_cast<QWidget*>(window.get()));
    QVERIFY(box.plainText);
    // Nothing changed: files, folder, texts, flags; no rebuild.
    QCOMPARE(fileBytes(stagePath(pair, 1)), vertexFile);
    QCOMPARE(fileBytes(stagePath(pair, 2)), fragmentFile);
    QCOMPARE(entries("shaders"), before);
    QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(greenFragment));
    QVERIFY(window->shaderEdit->fragmentEdited);
    QVERIFY(window->shaderEdit->holdsUnsavedText());
    QVERIFY(paneIsMarked(*window));
}

void tst_Save::fileChangedOnDisk_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("fileAfter");

    QTest::newRow("Save writes over it") << int(QMessageBox::Save) << QByteArray(greenFragment);
    QTest::newRow("Cancel leaves it") << int(QMessageBox::Cancel) << flatFragmentShader(Qt::blue);
}

void tst_Save::fileChangedOnDisk()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, fileAfter);

    // Created before start(), which keeps an existing watcher, so that the question gets this
    // row's answer.
    boxes = std::make_unique<ModalWatcher>(QMessageBox::StandardButton(answer));
    QVERIFY(start());
    edit(2, greenFragment);
    // Blue is neither the loaded red nor the typed green, so the file's contents afterwards show
    // whether the outside version or the edited text won.
    QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(Qt::blue)));
    // Seen by the window first, which keeps the edited text.
    QVERIFY(QTest::qWaitFor([this] {
        return window->compileOutput->document()->lastBlock().text()
            == "shaders/pair.fs changed on disk; the editor keeps the edited text.";
    }, deadline()));
    QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(greenFragment));

    // Marked after the message above has arrived, since that message is itself written to the pane
    // and would disturb an earlier mark.
    markPane(*window);
    pressSave(window->shaderEdit);

    QCOMPARE(boxes->seen.size(), 1);
    const ModalWatcher::Box& box = boxes->seen.first();
    QCOMPARE(box.title, QString("File changed on disk"));
    QCOMPARE(box.text, QString("shaders/pair.fs changed on disk after it was loaded. Save the edited text over it?"));
    QCOMPARE(buttonSet(box.buttons), QStringList({"Cancel", "Save"}));
    // Cancel is both the default and the escape button, so neither Enter nor Escape overwrites the
    // outside change by accident.
    QCOMPARE(box.defaultButton, QMessageBox::Cancel);
    QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    QCOMPARE(box.parent, static_cast<QWidget*>(window.get()));
    QCOMPARE(fileBytes("shaders/pair.fs"), fileAfter);
    // After Cancel the text is still unsaved and the pane still marked; after Save the text is in
    // the file and a rebuild has replaced the mark.
    QCOMPARE(window->shaderEdit->holdsUnsavedText(), answer == QMessageBox::Cancel);
    QCOMPARE(paneIsMarked(*window), answer == QMessageBox::Cancel);
}

void tst_Save::outsideChangeToTheOtherStage_data()
{
    QTest::addColumn<int>("answer"); // to a box, were one asked

    // Both rows expect the same result. The answer varies so that a box asked by mistake is caught
    // whichever way it would be answered.
    QTest::newRow("a box would be answered Save") << int(QMessageBox::Save);
    QTest::newRow("a box would be answered Cancel") << int(QMessageBox::Cancel);
}

// Another program writes the stage that was read but not edited just before Ctrl+S, before the
// change is followed: the save writes the edited stage alone and asks nothing, and the other stage
// takes the new file as any change on disk.
void tst_Save::outsideChangeToTheOtherStage()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(int, answer);
    boxes = std::make_unique<ModalWatcher>(QMessageBox::StandardButton(answer));
    QVERIFY(start());
    // Showing the vertex stage makes the editor read its file; edit() then switches to the
    // fragment stage, which leaves the vertex text held but unedited.
    QTest::mouseClick(window->vertButton, Qt::LeftButton);
    edit(2, greenFragment);
    boxes->seen.clear();
    // The added line is a shader comment: the bytes differ from the loaded file, while the stage
    // still compiles and draws the same.
    const QByteArray outside = passThroughVertexShader() + "// written by another program\n";

    QVERIFY(dir->write("shaders/pair.vs", outside));
    // pressSave() would not do here: it waits for the window to become active, and the event loop
    // running meanwhile could deliver the change before the save.
    window->saveShader(); // at once: the write's events wait for the event loop

    QCOMPARE(fileBytes("shaders/pair.vs"), outside);
    QCOMPARE(fileBytes("shaders/pair.fs"), QByteArray(greenFragment));
    QCOMPARE(boxTitles(*boxes), QStringList());
    // Stage 1 is the vertex stage. Its new text arrives with the file event, after the save has
    // returned, so it has to be waited for.
    QVERIFY(QTest::qWaitFor([this, &outside] { return window->shaderEdit->heldText(1) == QString::fromLatin1(outside); },
                            deadline()));
    QVERIFY(!window->shaderEdit->holdsUnsavedText());
    QVERIFY(closeTo(centrePixel(window->glWidget), green.rgb()));
}

void tst_Save::saveInTheQuestionBox_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QStringList>("titles");

    const QString question = "Edited shader text";
    QTest::newRow("closing: saved, then closed") << "close" << true << QStringList{question};
    QTest::newRow("choosing a pair: saved, then chosen") << "choose" << true << QStringList{question};
    // The watcher answers Save, the write is refused, and a second box follows the question; the
    // command is then given up so that the edited text is not lost.
    QTest::newRow("closing: not saved, stays open") << "close" << false << QStringList{question, "Cannot save"};
    QTest::newRow("choosing a pair: not saved, not chosen")
        << "choose" << false << QStringList{question, "Cannot save"};
}

void tst_Save::saveInTheQuestionBox()
{
    QFETCH(QString, command);
    QFETCH(bool, writable);
    QFETCH(QStringList, titles);

    boxes = std::make_unique<ModalWatcher>(QMessageBox::Save);
    QVERIFY(start());
    edit(2, greenFragment);
    {
        // The guard covers the command alone, so the file is read back below with the suite's own
        // permissions.
        std::unique_ptr<OrdinaryUser> user;
        if (!writable) {
            user = std::make_unique<OrdinaryUser>();
            if (!user->isActive())
                QSKIP("cannot take an ordinary user's permissions here");
        }
        if (command == "close")
            window->close();
        else
            window->changeShaderHandle("other");
    }

    QCOMPARE(boxTitles(*boxes), titles);
    // The comparison of titles above ends the test on a mismatch, and each row expects at least
    // the question, so the list is not empty here.
    const ModalWatcher::Box& box = boxes->seen.first();
    QCOMPARE(box.text, QString("The edited shader text is not saved in any file and will be lost."));
    QCOMPARE(buttonSet(box.buttons), QStringList({"Cancel", "Discard", "Save"}));
    QCOMPARE(box.defaultButton, QMessageBox::Cancel);
    QCOMPARE(box.escapeButton, QMessageBox::Cancel);
    QCOMPARE(fileBytes("shaders/pair.fs"), writable ? QByteArray(greenFragment) : flatFragmentShader(red));
    if (command == "close")
        QCOMPARE(window->isVisible(), !writable);
    else
        QCOMPARE(*window->shaderName, QString(writable ? "other" : "pair"));
}

// The class with Q_OBJECT is defined in a source file rather than a header, so the moc output has
// to be included here, after the class it refers to.
QTEST_MAIN(tst_Save)
#include "tst_save.moc"
