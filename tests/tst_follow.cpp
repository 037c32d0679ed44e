#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "programwindow.h"
#include "testsupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTextDocument>
#include <QProcess>
#include <QDockWidget>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace testsupport;

namespace {
// Each colour fills one channel alone, so a centre pixel tells which file's contents were drawn.
const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);
// One line without a line break, so that it can be typed key by key and compared unchanged with
// the editor's text.
const char greenFragment[] = "void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}";
const QString keptNote = "shaders/pair.fs changed on disk; the editor keeps the edited text.";

// Counts the program's builds while it lives: each build writes the pane again, which then no
// longer holds the mark the counter leaves in it.
class RebuildCounter
{
public:
    explicit RebuildCounter(Window& window)
        : window(window)
    {
        markPane(window);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (paneIsMarked(this->window))
                return;
            ++count;
            markPane(this->window);
        });
        poll.start(5);
    }
    int count = 0;

private:
    Window& window;
    QTimer poll;
};

// Ends a connection when the scope ends, whichever way it ends.
struct ScopedConnection {
    QMetaObject::Connection connection;
    ~ScopedConnection() { QObject::disconnect(connection); }
};

// Another program's save: a new file renamed over the old one.
bool replaceByRename(const WorkDir& dir, const QByteArray& path, const QByteArray& contents)
{
    // The temporary file lies beside the target, as a rename cannot cross file systems:
    // "shaders/pair.fs" gives "shaders/.saving", and a path without a slash gives ".saving".
    const QByteArray temporary = path.left(path.lastIndexOf('/') + 1) + ".saving";
    // The rename is tried only if the write succeeded. It resolves both relative names against the
    // process's current directory, so that has to be the work folder.
    return dir.write(temporary, contents) && std::rename(temporary.constData(), path.constData()) == 0;
}

// Skips entries that begin with "sentinel", which are not part of what a test expects, so no test
// file may take such a name.
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        if (!box->itemText(i).startsWith("sentinel"))
            items << box->itemText(i);
    }
    return items;
}

// The same filter as itemsOf(), for the window's own name lists, so that the two can be held
// against one expected list.
QStringList listed(const QVector<QString*>& names)
{
    QStringList list;
    for (const QString* name : names) {
        if (!name->startsWith("sentinel"))
            list << *name;
    }
    return list;
}
} // namespace

// Files of the current selection changed by other programs while the window runs: the program
// rebuilt once per burst, the editor's texts refreshed or kept, textures loaded again, and the
// combo boxes following the asset folders.
class tst_Follow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void stageFileChanged_data();
    void stageFileChanged();
    void burstOfWritesGivesOneRebuild();
    void longBurstIsOneRebuildWithinASecond();
    void steadyStreamIsRebuiltEverySecond();
    void followingNeverGoesBackInTime();
    void choiceWhoseFilesGoDuringTheQuestion();
    void textureFileChanged_data();
    void textureFileChanged();
    void boxesFollowTheFolders_data();
    void boxesFollowTheFolders();
    void refusedWatchIsSaidOnce();

private:
    bool start(const char* pair, const char* tex2D = "textures/blank.png", const char* cube = "textures/grey");
    // A pair drawn in red, with textures that load, so that the pane holds the build's lines alone.
    bool startOnRedPair();
    void typeOver(const char* text);

    // Declared in the order in which they are made; members are destroyed in reverse, so even
    // without cleanup() the window would go before its folder.
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

// Qt Test calls this after each test function and each data row, also after a failed check. The
// window goes first, while its folder still exists.
void tst_Follow::cleanup()
{
    window.reset();
    boxes.reset();
    dir.reset();
}

// Needs a work folder that is already filled. Returns false if the window or the shader dock does
// not show in time; on success the editor holds the fragment stage.
bool tst_Follow::start(const char* pair, const char* tex2D, const char* cube)
{
    // Made before the window, so that it is already in place during start-up.
    boxes = std::make_unique<ModalWatcher>();
    window = std::make_unique<ShownWindow>(pair, tex2D, cube);
    if (!window->isShown())
        return false;
    window->toggleShaderEdition();
    if (!QTest::qWaitFor([this] { return window->shaderDock->isVisible(); }, deadline()))
        return false;
    // The tests compare the editor's text with the .fs file, so the fragment stage has to be the
    // one on show.
    window->editFragShader();
    return true;
}

// The chain stops at the first failure, so the window is opened only once every file it will read
// has been written.
bool tst_Follow::startOnRedPair()
{
    dir = std::make_unique<WorkDir>();
    return writeFlatShaderPair(*dir, "pair", red) && dir->save("textures/blank.png", solidImage(4, 4, Qt::gray))
        && writeSolidCubeMap(*dir, "grey", Qt::gray) && start("pair");
}

// Select-all makes the first typed character replace the whole old text; the rest follow as single
// key presses, as from a user.
void tst_Follow::typeOver(const char* text)
{
    QTest::keyClick(window->shaderEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->shaderEdit, QString::fromLatin1(text));
}

void tst_Follow::stageFileChanged_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("unsaved");

    for (const char* how : {"written in place", "replaced by a rename", "removed and made again",
                            "replaced by a rename, then written in place", "emptied, then written in place",
                            "with a second link, replaced by a rename, then written in place"}) {
        QTest::addRow("%s", how) << how << false;
        QTest::addRow("%s, with unsaved text", how) << how << true;
    }
}

void tst_Follow::stageFileChanged()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QString, how);
    QFETCH(bool, unsaved);

    QVERIFY(startOnRedPair());
    if (unsaved) {
        typeOver(greenFragment);
        window->shaderEdit->validate();
    }
    // The cursor on the third line, which the new file has too.
    if (!unsaved)
        window->shaderEdit->setTextCursor(QTextCursor(window->shaderEdit->document()->findBlockByNumber(2)));
    const QString editorBefore = window->shaderEdit->toPlainText();
    markPane(*window);

    const QByteArray blueFile = flatFragmentShader(blue);
    if (how == "written in place") {
        QVERIFY(dir->write("shaders/pair.fs", blueFile));
    } else if (how == "replaced by a rename") {
        QVERIFY(replaceByRename(*dir, "shaders/pair.fs", blueFile));
    } else if (how.endsWith("replaced by a rename, then written in place")) {
        // The rename ends the watch of the old file; the new one is watched from then on. A
        // second link keeps the old file, and its watch, alive: the name is what is followed.
        if (how.startsWith("with a second link"))
            QVERIFY(link("shaders/pair.fs", "backup.fs") == 0);
        QVERIFY(replaceByRename(*dir, "shaders/pair.fs", flatFragmentShader(Qt::yellow)));
        QVERIFY(QTest::qWaitFor([this] { return !paneIsMarked(*window); }, deadline()));
        markPane(*window);
        QVERIFY(dir->write("shaders/pair.fs", blueFile));
    } else if (how == "emptied, then written in place") {
        // An empty file is text like any other, which a later write replaces.
        QVERIFY(dir->write("shaders/pair.fs", QByteArray()));
        QVERIFY(QTest::qWaitFor([this] { return !paneIsMarked(*window); }, deadline()));
        QCOMPARE(window->shaderEdit->toPlainText(), unsaved ? editorBefore : QString());
        markPane(*window);
        QVERIFY(dir->write("shaders/pair.fs", blueFile));
    } else {
        QVERIFY(dir->remove("shaders/pair.fs"));
        QVERIFY(QTest::qWaitFor([this] { return !paneIsMarked(*window); }, deadline()));
        // A missing file says why; an edited stage is built from its text all the same.
        QCOMPARE(paneText(window->compileOutput).contains("Cannot read shaders/pair.fs: No such file or directory\n"),
                 !unsaved);
        QCOMPARE(window->shaderEdit->toPlainText(), editorBefore);
        markPane(*window);
        QVERIFY(dir->write("shaders/pair.fs", blueFile));
    }
    QVERIFY(QTest::qWaitFor([this] { return !paneIsMarked(*window); }, deadline()));

    QVERIFY(boxes->seen.isEmpty());
    if (unsaved) {
        QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(greenFragment));
        QVERIFY2(panePattern(paneOf({fragmentOK, vertexOK, linkOK, keptNote})).match(paneText(window->compileOutput)).hasMatch(),
                 qPrintable(paneText(window->compileOutput)));
        QVERIFY(closeTo(centrePixel(window->glWidget), green.rgb()));
    } else {
        QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(blueFile));
        // An emptied file had no third line to keep the cursor on.
        QCOMPARE(window->shaderEdit->textCursor().blockNumber(), how.startsWith("emptied") ? 0 : 2);
        QVERIFY(!window->shaderEdit->holdsUnsavedText());
        QVERIFY2(panePattern(paneOf({fragmentOK, vertexOK, linkOK})).match(paneText(window->compileOutput)).hasMatch(),
                 qPrintable(paneText(window->compileOutput)));
        QVERIFY(closeTo(centrePixel(window->glWidget), blue.rgb()));
    }
}

// An editor's save is several events: the file emptied, then written; or written in place, then
// replaced by a rename. The window hears the first before the rest are made.
void tst_Follow::burstOfWritesGivesOneRebuild()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startOnRedPair());
    markPane(*window);

    // Writing nothing leaves an empty file, the state between the two halves of an ordinary save.
    QVERIFY(dir->write("shaders/pair.fs", QByteArray()));
    // Lets the window receive the first event now; without it all the writes could reach it
    // together.
    QCoreApplication::processEvents();
    // Each write has its own colour, green, yellow, then blue, so the final checks show that the
    // last contents were used.
    QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(green)));
    QVERIFY(replaceByRename(*dir, "shaders/pair.fs", flatFragmentShader(Qt::yellow)));
    QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(blue)));
    QVERIFY(QTest::qWaitFor([this] { return !paneIsMarked(*window); }, deadline()));
    // Marked again after the first rebuild: if the burst caused a second one, this mark would be
    // gone once the watch has caught up.
    markPane(*window);
    QVERIFY(watchCaughtUp(*dir, *window));

    QVERIFY(paneIsMarked(*window));
    QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(flatFragmentShader(blue)));
    QVERIFY(closeTo(centrePixel(window->glWidget), blue.rgb()));
}

// A burst longer than the settle time, as a slow editor or a build writes, is still one rebuild, of
// the last file, made soon after the burst ends (a second, with room for a busy machine).
void tst_Follow::longBurstIsOneRebuildWithinASecond()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startOnRedPair());
    RebuildCounter rebuilds(*window);

    const QColor colours[] = {Qt::yellow, Qt::cyan, Qt::magenta, Qt::white, Qt::gray, green, blue};
    for (const QColor& colour : colours) {
        QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(colour)));
        if (colour != blue)
            QTest::qWait(100);
    }
    QElapsedTimer sinceLastWrite;
    sinceLastWrite.start();
    QVERIFY(QTest::qWaitFor([&] { return rebuilds.count > 0; }, deadline()));
    const qint64 delay = sinceLastWrite.elapsed();
    QVERIFY(watchCaughtUp(*dir, *window));

    QCOMPARE(rebuilds.count, 1);
    QVERIFY2(delay < 2500, qPrintable(QString("rebuilt %1 ms after the last write").arg(delay)));
    QCOMPARE(window->shaderEdit->toPlainText(), QString::fromLatin1(flatFragmentShader(blue)));
    QVERIFY(closeTo(centrePixel(window->glWidget), blue.rgb()));
}

// Writes that never pause still show: the program is rebuilt at least once a second.
void tst_Follow::steadyStreamIsRebuiltEverySecond()
{
    QVERIFY(startOnRedPair());
    RebuildCounter rebuilds(*window);

    QElapsedTimer streaming;
    streaming.start();
    for (int write = 0; streaming.elapsed() < 3000; ++write) {
        QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(blue) + "// write " + QByteArray::number(write) + '\n'));
        QTest::qWait(50);
    }
    QVERIFY2(rebuilds.count >= 2, qPrintable(QString("%1 rebuilds in 3 s of writes").arg(rebuilds.count)));
}

// A rebuild that waits in a local event loop (Qt 6 draws the frame so) sees the next change made
// meanwhile only once it is over; what was followed never goes back to the older file, so an
// unrelated event later rebuilds nothing.
void tst_Follow::followingNeverGoesBackInTime()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startOnRedPair());
    markPane(*window);
    bool changedMeanwhile = false;
    const ScopedConnection waitInTheRebuild{QObject::connect(window->compileOutput->document(),
                                                             &QTextDocument::contentsChanged, [&] {
        if (changedMeanwhile || paneIsMarked(*window))
            return;
        changedMeanwhile = true;
        QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(blue)));
        QTest::qWait(1000); // the second write settles in here
    })};

    QVERIFY(dir->write("shaders/pair.fs", flatFragmentShader(Qt::yellow)));
    QVERIFY(QTest::qWaitFor([this] {
        return window->shaderEdit->toPlainText() == QString::fromLatin1(flatFragmentShader(blue));
    }, deadline()));
    QVERIFY(changedMeanwhile);
    markPane(*window);
    QVERIFY(watchCaughtUp(*dir, *window));

    QVERIFY2(paneIsMarked(*window), "an unrelated folder event rebuilt the program");
    QVERIFY(closeTo(centrePixel(window->glWidget), blue.rgb()));
}

// The question before edits are lost runs an event loop of its own, in which the folders' changes
// are seen: the pair chosen loses its files meanwhile. The choice goes on with its name, and the
// build says the files are missing.
void tst_Follow::choiceWhoseFilesGoDuringTheQuestion()
{
    QVERIFY(startOnRedPair());
    QVERIFY(writeFlatShaderPair(*dir, "other", blue));
    QVERIFY(watchCaughtUp(*dir, *window));
    QVERIFY(listed(window->shaderNames).contains("other"));
    typeOver(greenFragment);
    boxes.reset(); // the boxes are answered here

    QStringList asked;
    bool answering = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answering)
            return;
        answering = true;
        asked << box->windowTitle();
        if (asked.size() == 1) {
            QVERIFY(dir->remove("shaders/other.vs") && dir->remove("shaders/other.fs"));
            QTest::qWait(1500); // the folder's events settle while the question is up
            box->button(QMessageBox::Discard)->click();
        } else {
            box->done(QMessageBox::Ok);
        }
        answering = false;
    });
    answer.start(20);
    window->changeShaderHandle("other");
    answer.stop();

    QCOMPARE(asked.value(0), QString("Edited shader text"));
    QCOMPARE(*window->shaderName, QString("other"));
    QVERIFY2(paneText(window->compileOutput).contains("Cannot read shaders/other.vs: No such file or directory\n"),
             qPrintable(paneText(window->compileOutput)));
    // The folder's change is taken in once the choice is over; the current pair stays listed.
    QVERIFY(watchCaughtUp(*dir, *window));
    QCOMPARE(sorted(listed(window->shaderNames)), sorted({"other", "pair"}));
}

void tst_Follow::textureFileChanged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("expected"); // red and green from the 2D texture, blue from the cube map
    // Where valid, the file has a second link and is first renamed over in this colour, then
    // written in place in the row's colour: the name is followed, not the linked old file.
    QTest::addColumn<QColor>("renamedFirst");
    QTest::addColumn<QColor>("expectedFirst");

    QTest::newRow("2D texture") << QByteArray("textures/picture.png") << green << QColor(0, 255, 255) << QColor()
                                << QColor();
    QTest::newRow("a face of the cube map") << QByteArray("textures/sky_front.png") << QColor(Qt::black)
                                            << QColor(255, 0, 0) << QColor() << QColor();
    QTest::newRow("2D texture with a second link") << QByteArray("textures/picture.png") << green
                                                   << QColor(0, 255, 255) << QColor(Qt::white)
                                                   << QColor(255, 255, 255);
    QTest::newRow("a face of the cube map with a second link")
        << QByteArray("textures/sky_front.png") << QColor(0, 0, 128) << QColor(255, 0, 128) << QColor(Qt::black)
        << QColor(255, 0, 0);
}

// Loaded again with nothing else touched: not a texture choice.
void tst_Follow::textureFileChanged()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, file);
    QFETCH(QColor, colour);
    QFETCH(QColor, expected);
    QFETCH(QColor, renamedFirst);
    QFETCH(QColor, expectedFirst);

    dir = std::make_unique<WorkDir>();
    QVERIFY(dir->write("shaders/tex.vs", passThroughVertexShader()));
    QVERIFY(dir->write("shaders/tex.fs", texturedFragmentShader()));
    QVERIFY(dir->save("textures/picture.png", solidImage(4, 4, red)));
    QVERIFY(writeSolidCubeMap(*dir, "sky", blue));
    QVERIFY(start("tex", "textures/picture.png", "textures/sky"));
    QVERIFY(closeTo(centrePixel(window->glWidget), qRgb(255, 0, 255)));
    window->shaderEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->shaderEdit, "// edited");
    const QString edited = window->shaderEdit->toPlainText();
    markPane(*window);

    if (renamedFirst.isValid()) {
        QVERIFY(link(file.constData(), "backup.png") == 0);
        QVERIFY(replaceByRename(*dir, file, encoded(solidImage(4, 4, renamedFirst), "PNG")));
        QVERIFY(QTest::qWaitFor([&] { return closeTo(centrePixel(window->glWidget), expectedFirst.rgb()); },
                                deadline()));
        QVERIFY(dir->save(file, solidImage(4, 4, colour)));
    } else {
        QVERIFY(replaceByRename(*dir, file, encoded(solidImage(4, 4, colour), "PNG")));
    }
    QVERIFY(QTest::qWaitFor([&] { return closeTo(centrePixel(window->glWidget), expected.rgb()); }, deadline()));

    QVERIFY(paneIsMarked(*window));
    QCOMPARE(window->shaderEdit->toPlainText(), edited);
    QVERIFY(window->shaderEdit->holdsUnsavedText());
    QVERIFY(boxes->seen.isEmpty());
}

void tst_Follow::boxesFollowTheFolders_data()
{
    QTest::addColumn<QStringList>("changes"); // "+PATH" made, "-PATH" removed
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<QStringList>("tex2Ds");
    QTest::addColumn<QStringList>("cubes");

    const QStringList pairs{"pair", "other"};
    const QStringList tex2Ds{"picture", "wood"};
    const QStringList cubes{"sky", "sea"};
    QTest::newRow("a pair appears") << QStringList{"+shaders/fresh.vs", "+shaders/fresh.fs"}
                                    << pairs + QStringList{"fresh"} << tex2Ds << cubes;
    // The vertex file alone is enough for the pair to be listed. Its name has 21 characters, so
    // the box must end up at least that wide.
    QTest::newRow("a pair with a long name appears: its box is as wide")
        << QStringList{"+shaders/averyveryverylongname.vs"} << pairs + QStringList{"averyveryverylongname"}
        << tex2Ds << cubes;
    QTest::newRow("a 2D texture appears") << QStringList{"+textures/stone.png"} << pairs
                                          << tex2Ds + QStringList{"stone"} << cubes;
    // One "_up" face is enough for a cube map to be listed, under the name before the suffix.
    QTest::newRow("a cube map appears") << QStringList{"+textures/lake_up.png"} << pairs << tex2Ds
                                        << cubes + QStringList{"lake"};
    QTest::newRow("a pair disappears") << QStringList{"-shaders/other.vs", "-shaders/other.fs"}
                                       << QStringList{"pair"} << tex2Ds << cubes;
    // Both files go, yet the expected lists are unchanged, because the selected name is kept in
    // its box.
    QTest::newRow("the current pair disappears: it stays")
        << QStringList{"-shaders/pair.vs", "-shaders/pair.fs"} << pairs << tex2Ds << cubes;
    QTest::newRow("a 2D texture disappears") << QStringList{"-textures/wood.png"} << pairs
                                             << QStringList{"picture"} << cubes;
    QTest::newRow("the current cube map disappears: it stays")
        << QStringList{"-textures/sky_up.png"} << pairs << tex2Ds << cubes;
}

void tst_Follow::boxesFollowTheFolders()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, pairs);
    QFETCH(QStringList, tex2Ds);
    QFETCH(QStringList, cubes);

    dir = std::make_unique<WorkDir>();
    QVERIFY(writeFlatShaderPair(*dir, "pair", red));
    QVERIFY(writeFlatShaderPair(*dir, "other", blue));
    QVERIFY(dir->save("textures/picture.png", solidImage(4, 4, red)));
    QVERIFY(dir->save("textures/wood.png", solidImage(4, 4, green)));
    QVERIFY(dir->save("textures/sky_up.png", solidImage(4, 4, blue)));
    QVERIFY(dir->save("textures/sea_up.png", solidImage(4, 4, blue)));
    QVERIFY(start("pair", "textures/picture.png", "textures/sky"));
    const QList<QComboBox*> comboBoxes = window->findChildren<QComboBox*>();
    QCOMPARE(comboBoxes.size(), 4); // cube map, 2D texture, pair, object
    QStringList currentBefore;
    for (const QComboBox* box : comboBoxes)
        currentBefore << box->currentText();

    for (const QString& change : changes) {
        const QByteArray path = change.mid(1).toLatin1();
        if (change.startsWith('+'))
            QVERIFY(path.endsWith(".png") ? dir->save(path, solidImage(4, 4, red)) : dir->write(path, "void main() {}\n"));
        else
            QVERIFY(dir->remove(path));
    }
    QVERIFY(watchCaughtUp(*dir, *window));

    QCOMPARE(sorted(listed(window->shaderNames)), sorted(pairs));
    QCOMPARE(sorted(listed(window->tex2DNames)), sorted(tex2Ds));
    QCOMPARE(sorted(listed(window->cubeTexNames)), sorted(cubes));
    QCOMPARE(sorted(itemsOf(comboBoxes[2])), sorted(pairs));
    QCOMPARE(sorted(itemsOf(comboBoxes[1])), sorted(tex2Ds));
    QCOMPARE(sorted(itemsOf(comboBoxes[0])), sorted(cubes));
    QStringList currentAfter;
    for (const QComboBox* box : comboBoxes)
        currentAfter << box->currentText();
    QCOMPARE(currentAfter, currentBefore);
    // Each box is as wide as its longest name, as at start-up (the sentinels' names count too).
    for (const QComboBox* box : comboBoxes) {
        int longest = 1;
        for (int item = 0; item < box->count(); ++item)
            longest = std::max(longest, int(box->itemText(item).size()));
        QCOMPARE(box->minimumContentsLength(), longest);
    }
}

// The real program, whose every watch the system refuses: one line on standard error, and the
// program runs and closes as ever.
void tst_Follow::refusedWatchIsSaidOnce()
{
    dir = std::make_unique<WorkDir>();
    QVERIFY(writeFlatShaderPair(*dir, "pair", red));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString preload = environment.value("LD_PRELOAD"); // the sanitizer run's stay first
    // Entries are separated by colons, so an earlier value is followed by one and an empty value
    // adds none. Only the child's copy of the environment changes; the test itself keeps its
    // watches.
    environment.insert("LD_PRELOAD", (preload.isEmpty() ? "" : preload + ":") + GLSLPAD_NOWATCHES_LIBRARY);
    QProcess program;
    program.setProcessEnvironment(environment);
    // The child looks for its shaders relative to this folder, so "pair" names the files written
    // above.
    program.setWorkingDirectory(dir->path());
    program.start(GLSLPAD_BINARY, {"pair"});
    QVERIFY2(program.waitForStarted(deadline()), qPrintable(program.errorString()));

    XClient x;
    QVERIFY(x.isValid());
    const XClient::Found shown = waitUntilShown(x, program);
    QVERIFY(shown.window);
    x.requestClose(shown.window);
    // The child has to end before its standard error is read, otherwise lines written while
    // closing could be missed.
    QVERIFY(program.waitForFinished(deadline()));
    const QByteArray errors = program.readAllStandardError();
    // Both are needed: a crash shows in the exit status, an error return in the exit code.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, errors.constData());
    // Exactly one: several paths are refused, and a line for each would fail here just as silence
    // would.
    QVERIFY2(errors.count("glslpad: the system refuses to watch ") == 1, errors.constData());
    QVERIFY2(errors.contains("(too many watches); files changed on disk are not followed.\n"), errors.constData());
    QVERIFY2(!errors.contains("inotify_add_watch"), errors.constData()); // the toolkit's own, once a path
}

QTEST_MAIN(tst_Follow)
#include "tst_follow.moc"
