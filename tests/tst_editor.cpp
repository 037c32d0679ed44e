#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {
// One-line texts, so that typing them is quick.
const char greenFragment[] = "void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}";
const char editedVertex[] = "void main(){gl_Position=ftransform();}";

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);

// What a test works on: the files, the boxes seen and the window with its editor shown.
struct Scene
{
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

// One thing a user does; a row lists them in order.
using Step = std::function<void(Scene&)>;
using Steps = QVector<Step>;

// What the editor and the window hold once the steps are done.
struct Held
{
    int stage = 0; // the stage shown, 0 for none
    QString shown;
    QString vertex;
    QString fragment;
    bool vertexEdited = false;
    bool fragmentEdited = false;
};

QString vsFile() { return QString::fromLatin1(passThroughVertexShader()); }
QString fsFile(const QColor& colour) { return QString::fromLatin1(flatFragmentShader(colour)); }
QString typedGreen() { return QString::fromLatin1(greenFragment); }
QString typedVertex() { return QString::fromLatin1(editedVertex); }

const Step pressVertex = [](Scene& s) { QTest::mouseClick(s.window->vertButton, Qt::LeftButton); };
const Step pressFragment = [](Scene& s) { QTest::mouseClick(s.window->fragButton, Qt::LeftButton); };
const Step validate = [](Scene& s) { QTest::mouseClick(buttonNamed(*s.window, "Validate shader"), Qt::LeftButton); };
const Step resetFragment = [](Scene& s) { QTest::mouseClick(buttonNamed(*s.window, "Reset Fragment"), Qt::LeftButton); };
const Step resetVertex = [](Scene& s) { QTest::mouseClick(buttonNamed(*s.window, "Reset Vertex"), Qt::LeftButton); };
const Step overwritePane = [](Scene& s) { s.window->compileOutput->setPlainText("untouched"); };

const Step emptyEditor = [](Scene& s) {
    QTest::keyClick(s.window->shaderEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(s.window->shaderEdit, Qt::Key_Delete);
};

Step type(const QString& text)
{
    return [text](Scene& s) {
        QTest::keyClick(s.window->shaderEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(s.window->shaderEdit, text);
    };
}

const Step removeFs = [](Scene& s) {
    QVERIFY(s.dir->remove("shaders/flat.fs"));
    QVERIFY(watchCaughtUp(*s.dir, *s.window));
};

Step writeFs(const QColor& colour)
{
    return [colour](Scene& s) {
        QVERIFY(s.dir->write("shaders/flat.fs", flatFragmentShader(colour)));
        QVERIFY(watchCaughtUp(*s.dir, *s.window));
    };
}

const Step typeGreen = type(typedGreen());
const Step typeVertex = type(typedVertex());
const Step writeBlueFs = writeFs(blue);
} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Held)

// The editor driven as a user drives it: stage buttons, typing, Validate and the resets, checked
// against the window's stage state, both stored sources, both flags, the text on screen, the
// warning boxes, the compile pane and the picture.
class tst_Editor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sourcesHeld_data();
    void sourcesHeld();
    void framesAndPane_data();
    void framesAndPane();
    void emptiedStageFails();
    void missingFile_data();
    void missingFile();
    void warningBoxForAMissingFile();
    void fileShownAsItsCharacters_data();
    void fileShownAsItsCharacters();
    void waitCursorCoversEachLoad_data();
    void waitCursorCoversEachLoad();
    void getShaderAndLoadShaderIgnoreUnknownTypes();
    void fileTextIsReadAsUtf8_data();
    void fileTextIsReadAsUtf8();

private:
    void perform(const Steps& steps);
    void checkHeld(const Held& held);
    void checkWarnings(int count);

    Scene scene;
};

void tst_Editor::init()
{
    scene.dir = std::make_unique<WorkDir>();
    QVERIFY2(scene.dir->isValid(), qPrintable(scene.dir->errorString()));
    QVERIFY(writeFlatShaderPair(*scene.dir, "flat", red));
    scene.boxes = std::make_unique<ModalWatcher>();
    // Frames are drawn on demand only: a tick in between would hide a missing rebuild.
    scene.window = std::make_unique<ShownWindow>("flat", "textures/none.png");
    QVERIFY(scene.window->isShown());
    scene.window->toggleShaderEdition();
    QVERIFY(scene.window->shaderDock->isVisible());
    // Frames are read only once the viewport has its place beside the dock.
    QVERIFY(waitForDockLayout(*scene.window));
}

void tst_Editor::cleanup()
{
    scene.window.reset();
    scene.boxes.reset();
    scene.dir.reset();
}

// Runs the steps in order; no step may leave the wait cursor up.
void tst_Editor::perform(const Steps& steps)
{
    for (int i = 0; i < steps.size(); ++i) {
        steps[i](scene);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!QApplication::overrideCursor(),
                 qPrintable(QString("cursor left set after step %1").arg(i + 1)));
    }
}

// The stage shown is the one whose button is greyed; the other button stays enabled.
void tst_Editor::checkHeld(const Held& held)
{
    const ShownWindow& window = *scene.window;
    const ShaderEdit* editor = window.shaderEdit;
    QCOMPARE(window.editedShaderType, held.stage);
    QCOMPARE(window.vertButton->isEnabled(), held.stage != 1);
    QCOMPARE(window.fragButton->isEnabled(), held.stage != 2);
    QCOMPARE(editor->toPlainText(), held.shown);
    QCOMPARE(editor->vertexSource, held.vertex);
    QCOMPARE(editor->fragmentSource, held.fragment);
    QCOMPARE(editor->vertexEdited, held.vertexEdited);
    QCOMPARE(editor->fragmentEdited, held.fragmentEdited);
}

void tst_Editor::checkWarnings(int count)
{
    QCOMPARE(scene.boxes->seen.size(), count);
    for (const ModalWatcher::Box& box : scene.boxes->seen)
        QCOMPARE(box.title, QString("Log warning"));
}

// Stage buttons, switches and resets: which texts the editor holds and shows.
void tst_Editor::sourcesHeld_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Held>("held");

    const QString none;
    QTest::newRow("vertex: its file")
        << Steps{pressVertex} << Held{1, vsFile(), vsFile(), none, false, false};
    QTest::newRow("fragment: its file")
        << Steps{pressFragment} << Held{2, fsFile(red), none, fsFile(red), false, false};
    QTest::newRow("both files held")
        << Steps{pressVertex, pressFragment} << Held{2, fsFile(red), vsFile(), fsFile(red), false, false};
    QTest::newRow("typed text kept")
        << Steps{pressFragment, typeGreen, pressVertex, pressFragment}
        << Held{2, typedGreen(), vsFile(), typedGreen(), false, false};
    QTest::newRow("emptied, first visit")
        << Steps{pressFragment, emptyEditor, pressVertex}
        << Held{1, vsFile(), vsFile(), fsFile(red), false, false};
    QTest::newRow("emptied, later visit")
        << Steps{pressVertex, pressFragment, emptyEditor, pressVertex}
        << Held{1, vsFile(), vsFile(), none, false, false};
    QTest::newRow("reset shown stage")
        << Steps{pressFragment, typeGreen, validate, writeBlueFs, resetFragment}
        << Held{2, fsFile(blue), none, fsFile(blue), false, false};
    QTest::newRow("reset hidden stage")
        << Steps{pressFragment, typeGreen, validate, pressVertex, typeVertex, resetFragment}
        << Held{1, typedVertex(), vsFile(), fsFile(red), false, false};
    QTest::newRow("reset other stage")
        << Steps{pressVertex, pressFragment, validate, typeGreen, resetVertex}
        << Held{2, typedGreen(), vsFile(), fsFile(red), false, true};
}

void tst_Editor::sourcesHeld()
{
    QFETCH(Steps, steps);
    QFETCH(Held, held);
    perform(steps);
    if (QTest::currentTestFailed())
        return;
    checkHeld(held);
    checkWarnings(0);
}

// What a build shows: the picture and a line of the compile pane. A reset never rebuilds.
void tst_Editor::framesAndPane_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Held>("held");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QColor>("picture");

    const QString none;
    QTest::newRow("start") << Steps{} << Held{} << linkOK << red;
    QTest::newRow("validate, no stage")
        << Steps{typeGreen, overwritePane, validate} << Held{0, typedGreen(), none, none, false, false}
        << fragmentOK << red;
    QTest::newRow("validate typed text")
        << Steps{pressFragment, typeGreen, validate} << Held{2, typedGreen(), none, typedGreen(), false, true}
        << linkOK << green;
    QTest::newRow("changed file taken up")
        << Steps{pressFragment, validate, writeBlueFs, validate}
        << Held{2, fsFile(blue), none, fsFile(blue), false, true} << linkOK << blue;
    QTest::newRow("both flags")
        << Steps{pressVertex, pressFragment, validate} << Held{2, fsFile(red), vsFile(), fsFile(red), true, true}
        << vertexOK << red;
    QTest::newRow("emptied, no flag")
        << Steps{pressFragment, emptyEditor, validate} << Held{2, none, none, none, false, false}
        << fragmentOK << red;
    QTest::newRow("reset keeps picture")
        << Steps{pressFragment, typeGreen, validate, overwritePane, resetFragment}
        << Held{2, fsFile(red), none, fsFile(red), false, false} << "untouched" << green;
    QTest::newRow("validate after reset")
        << Steps{pressFragment, typeGreen, validate, resetFragment, validate}
        << Held{2, fsFile(red), none, fsFile(red), false, true} << linkOK << red;
}

void tst_Editor::framesAndPane()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(Steps, steps);
    QFETCH(Held, held);
    QFETCH(QString, pane);
    QFETCH(QColor, picture);
    perform(steps);
    if (QTest::currentTestFailed())
        return;
    checkHeld(held);
    checkWarnings(0);
    const QString shownPane = paneText(scene.window->compileOutput);
    QVERIFY2(shownPane.contains(pane), qPrintable(shownPane));
    const QRgb centre = centrePixel(scene.window->glWidget);
    QVERIFY2(closeTo(centre, picture.rgb()), qPrintable(QColor(centre).name()));
}

// Emptied with its flag set, the stage is built from the empty text, and that fails.
void tst_Editor::emptiedStageFails()
{
    perform(Steps{pressFragment, validate, emptyEditor, validate});
    if (QTest::currentTestFailed())
        return;
    checkHeld(Held{2, QString(), QString(), QString(), false, true});
    checkWarnings(0);
    const QString shownPane = paneText(scene.window->compileOutput);
    QVERIFY2(shownPane.contains(fragmentFailed), qPrintable(shownPane));
}

// A file that cannot be read: one warning box per try, and nothing of it held.
void tst_Editor::missingFile_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Held>("held");
    QTest::addColumn<int>("warnings");

    const QString none;
    QTest::newRow("first visit")
        << Steps{removeFs, pressFragment} << Held{2, none, none, none, false, false} << 1;
    QTest::newRow("tried again")
        << Steps{removeFs, pressFragment, pressVertex, pressFragment}
        << Held{2, none, vsFile(), none, false, false} << 2;
    QTest::newRow("back by next visit")
        << Steps{removeFs, pressFragment, writeBlueFs, pressVertex, pressFragment}
        << Held{2, fsFile(blue), vsFile(), fsFile(blue), false, false} << 1;
    QTest::newRow("gone at reset")
        << Steps{pressFragment, validate, removeFs, resetFragment}
        << Held{2, none, none, none, false, false} << 1;
}

void tst_Editor::missingFile()
{
    QFETCH(Steps, steps);
    QFETCH(Held, held);
    QFETCH(int, warnings);
    perform(steps);
    if (QTest::currentTestFailed())
        return;
    checkHeld(held);
    checkWarnings(warnings);
}

void tst_Editor::warningBoxForAMissingFile()
{
    QVERIFY(scene.dir->remove("shaders/flat.vs"));
    perform(Steps{pressVertex});
    QCOMPARE(scene.boxes->seen.size(), 1);
    const ModalWatcher::Box box = scene.boxes->seen.first();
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

    QTest::newRow("tags and entities first")
        << QByteArray("// <b>bold</b> &amp; &lt;i&gt; &nbsp;\nvoid main(){gl_FragColor=vec4(1.0);}\n");
    QTest::newRow("an HTML document")
        << QByteArray("<html><body><p>void main()</p></body></html>\n");
}

void tst_Editor::fileShownAsItsCharacters()
{
    QFETCH(QByteArray, file);
    QVERIFY(scene.dir->write("shaders/flat.fs", file));
    QTest::mouseClick(scene.window->fragButton, Qt::LeftButton);
    QCOMPARE(scene.window->shaderEdit->toPlainText(), QString::fromLatin1(file));
    QCOMPARE(scene.window->shaderEdit->fragmentSource, QString::fromLatin1(file));
}

// The wait cursor is up while the editor's text is replaced by a load, and already restored
// when a reset shows its re-read file.
void tst_Editor::waitCursorCoversEachLoad_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("cursorAtLastShow");

    QTest::newRow("first visit reads the file") << Steps{pressVertex} << true;
    QTest::newRow("later visit shows memory") << Steps{pressVertex, pressFragment, pressVertex} << true;
    QTest::newRow("reset of the stage shown") << Steps{pressFragment, resetFragment} << false;
}

void tst_Editor::waitCursorCoversEachLoad()
{
    QFETCH(Steps, steps);
    QFETCH(bool, cursorAtLastShow);

    bool cursorSet = false;
    int shows = 0;
    const auto watch = connect(scene.window->shaderEdit, &QTextEdit::textChanged, this, [&] {
        cursorSet = QApplication::overrideCursor() != nullptr;
        if (cursorSet)
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        ++shows;
    });
    for (const Step& step : steps)
        step(scene);
    disconnect(watch);
    QVERIFY(shows >= steps.size());
    QCOMPARE(cursorSet, cursorAtLastShow);
    QVERIFY(!QApplication::overrideCursor());
}

void tst_Editor::getShaderAndLoadShaderIgnoreUnknownTypes()
{
    ShaderEdit* editor = scene.window->shaderEdit;
    QCOMPARE(editor->getShader(1), &editor->vertexSource);
    QCOMPARE(editor->getShader(2), &editor->fragmentSource);
    for (int type : {0, 3, -1})
        QCOMPARE(editor->getShader(type), static_cast<QString*>(nullptr));

    perform(Steps{pressFragment, typeGreen});
    editor->loadShader(3);
    QCOMPARE(editor->currentType, 2);
    QCOMPARE(editor->toPlainText(), typedGreen());
    QCOMPARE(editor->fragmentSource, fsFile(red));
    QCOMPARE(editor->vertexSource, QString());
}

// Shader files are UTF-8 to the editor on every build, whatever the locale says.
void tst_Editor::fileTextIsReadAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letters beyond ASCII") << QByteArray("// caf\xc3\xa9 \xe2\x82\xac 3\xc2\xb2\n")
                                          << QString::fromUtf8("// caf\u00e9 \u20ac 3\u00b2\n");
    QTest::newRow("a byte-order mark is not text") << QByteArray("\xef\xbb\xbf// bom\n") << QString("// bom\n");
    QTest::newRow("a byte that is not UTF-8") << QByteArray("// caf\xe9\n")
                                              << QString("// caf") + QChar(QChar::ReplacementCharacter) + "\n";
}

void tst_Editor::fileTextIsReadAsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QVERIFY(scene.dir->write("shaders/flat.vs", bytes));
    perform(Steps{pressVertex});
    QCOMPARE(scene.window->shaderEdit->toPlainText(), shown);
    QCOMPARE(scene.window->shaderEdit->vertexSource, shown);
}

QTEST_MAIN(tst_Editor)
#include "tst_editor.moc"
