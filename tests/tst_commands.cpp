#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace testsupport;

// The main window's commands as a user gives them: keys sent to the focused viewport, Ctrl+T, the
// dock's own close button and the three combo boxes, checked on the viewport, the editor and the
// frames drawn.
class tst_Commands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void objectKeyCyclesAndRedrawsEachTime();
    void wireframeKeyTwiceRestoresFilledDrawing();
    void reloadKeyRebuildsFromEditedTextsThenFiles();
    void helpKeyOpensTheHelpBox();
    void closingKeys_data();
    void closingKeys();
    void otherKeysDoNothingAndEveryKeyIsPassedOn();
    void spaceKeyPausesAndResumesTheClock();

    void toggleTwicePlacesThenRemovesTheDock();
    void dockCloseButtonClosesTheArea();
    void pressTakesTheKeysFromTheEditor();

    void choosingATextureDockHidden_data();
    void choosingATextureDockHidden();
    void choosingATextureDockShown_data();
    void choosingATextureDockShown();
    void choosingAShaderDockHidden_data();
    void choosingAShaderDockHidden();
    void choosingAShaderDockShown_data();
    void choosingAShaderDockShown();
    void choiceWithNoCatalogueStringDoesNothing();
    void onlyAUsersChoiceTriggersAChange();
    void keysGoToTheViewAfterAPopup_data();
    void keysGoToTheViewAfterAPopup();

private:
    void addChoiceColumns();
    void addTextureChoiceRows();
    void addShaderChoiceRows();
    bool editTheVertexStage();
    bool hideTheDock();
    bool chooseTheRowsItem();
    void verifyEditKeptByTheChoice();
    void verifyChoiceAskedAndDrewTheFiles();
    void verifyEditorLeftEmpty();
    void verifyEditsKeptUntilReset();
    void verifyEditingGoesOn();
    void verifyCatalogueStringTaken(const QString& item);
    static QString shaderFileText(const QString& shader, const char* suffix);
    bool startWindow(const char* shader, const char* tex2D, const char* cubePrefix);
    QComboBox* comboBoxListing(const QString& item) const;
    bool openEditedVertexStage();
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QImage frameDrawnByTheLastCommand();
    void fillBackBufferWithSentinel();
    QImage redrawnFrame() { return testsupport::redrawnFrame(window->glWidget); }

    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
    QString* shaderBeforeChoice = nullptr;
};

namespace {
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor background(51, 51, 51);
const QColor sentinel(255, 0, 255);

// Puts every vertex on one point outside the view: nothing of the object is drawn.
const char collapsingVertex[] = "void main(){gl_Position=vec4(2.0,2.0,2.0,1.0);}";
const char greenFragment[] = "void main(){gl_FragColor=vec4(0.0,1.0,0.0,1.0);}";
} // namespace

namespace {
// Clicks an item of the box's open list. The list ignores a release that comes within a
// double-click interval of its opening: the click is given again until the list takes it.
bool clickListItem(QComboBox* box, int index)
{
    QAbstractItemView* list = box->view();
    const QRect item = list->visualRect(list->model()->index(index, 0));
    return QTest::qWaitFor([&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(item.left() + 4, item.center().y()));
        return !list->isVisible();
    }, deadline());
}
} // namespace

void tst_Commands::init()
{
    dir = std::make_unique<WorkDir>();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFlatShaderPair(*dir, "flat", red));
    QVERIFY(writeFlatShaderPair(*dir, "blue", blue));
    QVERIFY(dir->write("shaders/textured.vs", passThroughVertexShader()));
    QVERIFY(dir->write("shaders/textured.fs", texturedFragmentShader()));
    QVERIFY(dir->save("textures/green.png", solidImage(4, 4, QColor(0, 255, 0))));
    QVERIFY(dir->save("textures/yellow.png", solidImage(4, 4, QColor(255, 255, 0))));
    QVERIFY(writeSolidCubeMap(*dir, "sky", QColor(0, 0, 255)));
    QVERIFY(writeSolidCubeMap(*dir, "night", QColor(0, 0, 0)));
    // Edited text is thrown away when a command asks.
    boxes = std::make_unique<ModalWatcher>(QMessageBox::Discard);
}

void tst_Commands::cleanup()
{
    window.reset();
    boxes.reset();
    dir.reset();
}

// Ctrl+T is a shortcut of the window: it acts only while the window is active.
bool tst_Commands::startWindow(const char* shader, const char* tex2D, const char* cubePrefix)
{
    window = std::make_unique<ShownWindow>(shader, tex2D, cubePrefix, ShownWindow::Show::Active);
    return window->isShown();
}

QComboBox* tst_Commands::comboBoxListing(const QString& item) const
{
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            return box;
    }
    return nullptr;
}

// Opens the dock and validates a vertex stage that draws nothing: the picture then shows
// whether a later command rebuilt the program from the files.
bool tst_Commands::openEditedVertexStage()
{
    window->toggleShaderEdition();
    if (!waitForDockLayout(*window))
        return false;
    QTest::mouseClick(window->vertButton, Qt::LeftButton);
    QTest::keyClick(window->shaderEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->shaderEdit, collapsingVertex);
    QTest::mouseClick(buttonNamed(*window, "Validate shader"), Qt::LeftButton);
    return closeTo(centreOf(redrawnFrame()), background.rgb());
}

void tst_Commands::press(int key, Qt::KeyboardModifiers modifiers)
{
    // What the viewport leaves unhandled goes on to the window.
    QTest::keyClick(window->glWidget, Qt::Key(key), modifiers);
}

// Reads the back buffer after filling it with a colour no frame has: a frame read back free of
// that colour was drawn after the fill, by the command under test.
QImage tst_Commands::frameDrawnByTheLastCommand()
{
    const QImage frame = window->glWidget->grabFrameBuffer();
    fillBackBufferWithSentinel();
    return frame;
}

void tst_Commands::fillBackBufferWithSentinel()
{
    window->glWidget->makeCurrent();
    GLfloat clearColour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(GLfloat(sentinel.redF()), GLfloat(sentinel.greenF()), GLfloat(sentinel.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

void tst_Commands::objectKeyCyclesAndRedrawsEachTime()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    const int cubeArea = pixelsCloseTo(redrawnFrame(), red.rgb());
    QVERIFY(cubeArea > 1000);
    fillBackBufferWithSentinel();

    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
        int objectIndex;
    };
    const Press presses[] = {{Qt::Key_C, Qt::NoModifier, 2},
                             {Qt::Key_C, Qt::ShiftModifier, 0},
                             {Qt::Key_C, Qt::NoModifier, 1}};
    QVector<int> areas;
    for (const Press& step : presses) {
        press(step.key, step.modifiers);
        QCOMPARE(window->glWidget->objectIndex, step.objectIndex);
        const QImage frame = frameDrawnByTheLastCommand();
        QCOMPARE(pixelsCloseTo(frame, sentinel.rgb()), 0);
        areas << pixelsCloseTo(frame, red.rgb());
    }
    QVERIFY2(areas[0] != cubeArea && areas[1] != cubeArea && areas[0] != areas[1],
             "sphere, teapot and cube cover different areas");
    QCOMPARE(areas[2], cubeArea);
}

void tst_Commands::wireframeKeyTwiceRestoresFilledDrawing()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    const int filledArea = pixelsCloseTo(redrawnFrame(), red.rgb());
    fillBackBufferWithSentinel();

    press(Qt::Key_W);
    QVERIFY(window->glWidget->wireframe);
    QImage frame = frameDrawnByTheLastCommand();
    QCOMPARE(pixelsCloseTo(frame, sentinel.rgb()), 0);
    const int lineArea = pixelsCloseTo(frame, red.rgb());
    QVERIFY2(lineArea > 0 && lineArea < filledArea / 4, qPrintable(QString::number(lineArea)));

    press(Qt::Key_W, Qt::ShiftModifier);
    QVERIFY(!window->glWidget->wireframe);
    frame = frameDrawnByTheLastCommand();
    QCOMPARE(pixelsCloseTo(frame, sentinel.rgb()), 0);
    QCOMPARE(pixelsCloseTo(frame, red.rgb()), filledArea);
}

void tst_Commands::reloadKeyRebuildsFromEditedTextsThenFiles()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startWindow("flat", "textures/green.png", "textures/sky"));
    window->toggleShaderEdition();
    QVERIFY(waitForDockLayout(*window));
    QTest::mouseClick(window->fragButton, Qt::LeftButton);
    QTest::keyClick(window->shaderEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->shaderEdit, greenFragment);
    QTest::mouseClick(buttonNamed(*window, "Validate shader"), Qt::LeftButton);
    QVERIFY(dir->write("shaders/flat.fs", flatFragmentShader(blue)));

    // The edited text is compiled again, not the file changed on disk.
    window->compileOutput->setPlainText("untouched");
    press(Qt::Key_F5);
    QVERIFY(paneText(window->compileOutput).contains(linkOK));
    QImage frame = frameDrawnByTheLastCommand();
    QCOMPARE(pixelsCloseTo(frame, sentinel.rgb()), 0);
    QVERIFY(closeTo(centreOf(frame), qRgb(0, 255, 0)));

    // A shader choice drops the edited texts; from then on F5 reads the files.
    emit comboBoxListing("flat")->textActivated("flat");
    QVERIFY(closeTo(centreOf(redrawnFrame()), blue.rgb()));
    QVERIFY(dir->write("shaders/flat.fs", flatFragmentShader(red)));
    press(Qt::Key_F5);
    frame = frameDrawnByTheLastCommand();
    QCOMPARE(pixelsCloseTo(frame, sentinel.rgb()), 0);
    QVERIFY(closeTo(centreOf(frame), red.rgb()));
}

void tst_Commands::helpKeyOpensTheHelpBox()
{
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    press(Qt::Key_H);
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QString("Help")); // its text: tst_help
    press(Qt::Key_H, Qt::ShiftModifier);
    QCOMPARE(boxes->seen.size(), 2);
    QVERIFY(window->isVisible());
}

void tst_Commands::closingKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    QTest::newRow("q") << int(Qt::Key_Q) << Qt::KeyboardModifiers();
    QTest::newRow("Shift+Q") << int(Qt::Key_Q) << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void tst_Commands::closingKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    // The key is pressed from inside the application's event loop, which closing the last
    // window ends; the guard ends a loop that the key failed to end.
    QTimer::singleShot(0, window.get(), [&] { press(key, modifiers); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(deadline());
    const int exitCode = QApplication::exec();
    guard.stop();
    QCOMPARE(exitCode, 0);
    QVERIFY(!window->isVisible());
}

void tst_Commands::otherKeysDoNothingAndEveryKeyIsPassedOn()
{
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    const QString pane = window->compileOutput->toPlainText();
    for (int key : {int(Qt::Key_X), int(Qt::Key_Space), int(Qt::Key_F4), int(Qt::Key_C), int(Qt::Key_W)}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        QVERIFY2(!event.isAccepted(), "the base handler leaves the event unaccepted");
    }
    // Only Space, C and W above act: the clock paused, one step of the object cycle, wireframe on.
    QVERIFY(!window->glWidget->clockRunning());
    QCOMPARE(window->glWidget->objectIndex, 2);
    QVERIFY(window->glWidget->wireframe);
    QCOMPARE(window->compileOutput->toPlainText(), pane);
    QVERIFY(boxes->seen.isEmpty());
    QVERIFY(window->isVisible());
}

void tst_Commands::spaceKeyPausesAndResumesTheClock()
{
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    GLWidget* view = window->glWidget;
    QSignalSpy clock(view, &GLWidget::clockChanged);
    press(Qt::Key_Space);
    QVERIFY(!view->clockRunning());
    view->time = 2.5f;
    view->updateTime();
    QCOMPARE(view->time, 2.5f);
    press(Qt::Key_Space);
    QVERIFY(view->clockRunning());
    view->updateTime();
    QCOMPARE(view->time, 2.6f);
    // Paused, resumed, ticked: each told once.
    QCOMPARE(clock.count(), 3);
}

void tst_Commands::toggleTwicePlacesThenRemovesTheDock()
{
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    const QSize hint = window->sizeHint();
    QVERIFY(!window->shaderDock->isVisible());

    press(Qt::Key_T, Qt::ControlModifier);
    QVERIFY(window->shaderEditVisible);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->isVisible(), deadline());
    QCOMPARE(window->dockWidgetArea(window->shaderDock), Qt::RightDockWidgetArea);
    QTRY_COMPARE_WITH_TIMEOUT(window->size(), QSize(hint.width() + 400, hint.height()), deadline());
    QVERIFY(waitForDockLayout(*window));
    QVERIFY(window->glWidget->hasFocus());

    press(Qt::Key_T, Qt::ControlModifier);
    QVERIFY(!window->shaderEditVisible);
    QVERIFY(!window->shaderDock->isVisible());
    QCOMPARE(window->dockWidgetArea(window->shaderDock), Qt::NoDockWidgetArea);
    QVERIFY(waitForDockLayout(*window));
    QCOMPARE(window->size(), QSize(hint.width() + 400, hint.height()));
}

void tst_Commands::dockCloseButtonClosesTheArea()
{
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    press(Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->isVisible(), deadline());
    QVERIFY(waitForDockLayout(*window));
    window->shaderEdit->setFocus(Qt::OtherFocusReason);
    auto* closeButton = window->shaderDock->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
    QVERIFY(closeButton);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    QVERIFY(!window->shaderDock->isVisible());
    QVERIFY(!window->shaderEditVisible);
    QVERIFY(window->glWidget->hasFocus());

    // The keys work at once, and the first Ctrl+T shows the area again.
    press(Qt::Key_T, Qt::ControlModifier);
    QVERIFY(window->shaderEditVisible);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->isVisible(), deadline());
    QCOMPARE(window->dockWidgetArea(window->shaderDock), Qt::RightDockWidgetArea);
    QVERIFY(waitForDockLayout(*window));
}

// A press on the viewport, with no move, takes the keys from the editor: the next key the window
// system delivers is a command.
void tst_Commands::pressTakesTheKeysFromTheEditor()
{
    QVERIFY(startWindow("flat", "textures/none.png", "textures/none"));
    press(Qt::Key_T, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->isVisible(), deadline());
    QVERIFY(waitForDockLayout(*window));
    window->editFragShader();
    window->shaderEdit->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderEdit->hasFocus(), deadline());
    const QString text = window->shaderEdit->toPlainText();

    QTest::mousePress(window->glWidget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseRelease(window->glWidget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::keyClick(window->windowHandle(), Qt::Key_W);
    QVERIFY(window->glWidget->wireframe);
    QCOMPARE(window->shaderEdit->toPlainText(), text);
}

// Started on "textured" with "textures/green.png" and "textures/sky": green and blue.
void tst_Commands::addChoiceColumns()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("texCubePath");
    QTest::addColumn<QString>("tex2DPath");
    QTest::addColumn<QString>("shader");
    QTest::addColumn<QColor>("picture");
}

void tst_Commands::addTextureChoiceRows()
{
    addChoiceColumns();
    QTest::newRow("2D texture") << "yellow" << "textures/sky" << "textures/yellow" << "textured"
                                << QColor(255, 255, 255);
    QTest::newRow("current 2D texture again") << "green" << "textures/sky" << "textures/green" << "textured"
                                              << QColor(0, 255, 255);
    QTest::newRow("cube map") << "night" << "textures/night" << "textures/green.png" << "textured"
                              << QColor(0, 255, 0);
}

void tst_Commands::addShaderChoiceRows()
{
    addChoiceColumns();
    QTest::newRow("shader") << "blue" << "textures/sky" << "textures/green.png" << "blue" << blue;
    QTest::newRow("current shader again") << "textured" << "textures/sky" << "textures/green.png" << "textured"
                                          << QColor(0, 255, 255);
}

// The vertex stage is edited in the dock and the editor has the focus, on "textured" with
// "textures/green.png" and "textures/sky".
bool tst_Commands::editTheVertexStage()
{
    [&] {
        QVERIFY(startWindow("textured", "textures/green.png", "textures/sky"));
        QVERIFY(closeTo(centreOf(redrawnFrame()), qRgb(0, 255, 255)));
        QVERIFY(openEditedVertexStage());
    }();
    return !QTest::currentTestFailed();
}

bool tst_Commands::hideTheDock()
{
    [&] {
        window->toggleShaderEdition();
        QVERIFY(waitForDockLayout(*window));
    }();
    return !QTest::currentTestFailed();
}

// The row's item is chosen in its box: the viewport takes the row's paths, builds, and the focus
// is back on the viewport.
bool tst_Commands::chooseTheRowsItem()
{
    QFETCH(QString, item);
    QFETCH(QString, texCubePath);
    QFETCH(QString, tex2DPath);
    QFETCH(QString, shader);

    [&] {
        window->shaderEdit->setFocus(Qt::OtherFocusReason);
        window->compileOutput->setPlainText("untouched");
        shaderBeforeChoice = window->shaderName;

        QComboBox* box = comboBoxListing(item);
        QVERIFY(box);
        emit box->textActivated(item);

        GLWidget* viewport = window->glWidget;
        QCOMPARE(*viewport->texCubePath, texCubePath);
        QCOMPARE(*viewport->tex2DPath, tex2DPath);
        QCOMPARE(*viewport->shaderName, shader);
        QVERIFY(paneText(window->compileOutput).contains(linkOK));
        QCOMPARE(window->focusWidget(), static_cast<QWidget*>(viewport));
    }();
    return !QTest::currentTestFailed();
}

// A texture choice asks nothing and rebuilds with the edited vertex stage, which draws nothing.
void tst_Commands::verifyEditKeptByTheChoice()
{
    const QImage frame = redrawnFrame();
    QVERIFY2(closeTo(centreOf(frame), background.rgb()), qPrintable(colourName(centreOf(frame))));
    QVERIFY(window->shaderEdit->vertexEdited);
    QVERIFY(!window->shaderEdit->fragmentEdited);
    QCOMPARE(boxes->seen.size(), 0);
}

// A shader choice asks first, then builds both stages from their files.
void tst_Commands::verifyChoiceAskedAndDrewTheFiles()
{
    QFETCH(QColor, picture);
    const QImage frame = redrawnFrame();
    QVERIFY2(closeTo(centreOf(frame), picture.rgb()), qPrintable(colourName(centreOf(frame))));
    QVERIFY(!window->shaderEdit->vertexEdited);
    QVERIFY(!window->shaderEdit->fragmentEdited);
    QCOMPARE(boxes->seen.size(), 1);
    QCOMPARE(boxes->seen.first().title, QString("Edited shader text"));
}

// The editor still shows the edited vertex stage, which is the one stored; once it is reset, F5
// draws the pair's files with the textures chosen.
void tst_Commands::verifyEditsKeptUntilReset()
{
    QFETCH(QColor, picture);
    ShaderEdit* editor = window->shaderEdit;
    QCOMPARE(editor->toPlainText(), QString::fromLatin1(collapsingVertex));
    QCOMPARE(editor->vertexSource, QString::fromLatin1(collapsingVertex));
    QCOMPARE(window->editedShaderType, 1);
    editor->resetVertex();
    press(Qt::Key_F5);
    const QImage frame = redrawnFrame();
    QVERIFY2(closeTo(centreOf(frame), picture.rgb()), qPrintable(colourName(centreOf(frame))));
}

// The editor was left empty and on the vertex stage: a shader choice loads no stage into it while
// the dock is hidden.
void tst_Commands::verifyEditorLeftEmpty()
{
    ShaderEdit* editor = window->shaderEdit;
    QCOMPARE(editor->toPlainText(), QString());
    QCOMPARE(editor->vertexSource, QString());
    QCOMPARE(editor->fragmentSource, QString());
    QVERIFY(window->fragButton->isEnabled());
    QVERIFY(!window->vertButton->isEnabled());
    QCOMPARE(window->editedShaderType, 1);
}

// The user goes on editing in the dock: a typed fragment stage is validated and drawn.
void tst_Commands::verifyEditingGoesOn()
{
    ShaderEdit* editor = window->shaderEdit;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, greenFragment);
    QTest::mouseClick(buttonNamed(*window, "Validate shader"), Qt::LeftButton);
    QVERIFY(editor->fragmentEdited);
    QVERIFY(closeTo(centreOf(redrawnFrame()), qRgb(0, 255, 0)));
}

QString tst_Commands::shaderFileText(const QString& shader, const char* suffix)
{
    QFile file("shaders/" + shader + suffix);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The window and the viewport take the catalogue's own string for the chosen shader.
void tst_Commands::verifyCatalogueStringTaken(const QString& item)
{
    QString* catalogueString = nullptr;
    for (QString* name : window->shaderNames)
        catalogueString = *name == item ? name : catalogueString;
    QVERIFY(catalogueString);
    QCOMPARE(window->shaderName, catalogueString);
    QCOMPARE(window->glWidget->shaderName, catalogueString);
}

void tst_Commands::choosingATextureDockHidden_data() { addTextureChoiceRows(); }

void tst_Commands::choosingATextureDockHidden()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(editTheVertexStage());
    QVERIFY(hideTheDock());
    QVERIFY(chooseTheRowsItem());
    verifyEditKeptByTheChoice();
    QCOMPARE(window->shaderName, shaderBeforeChoice);
    verifyEditsKeptUntilReset();
}

void tst_Commands::choosingATextureDockShown_data() { addTextureChoiceRows(); }

void tst_Commands::choosingATextureDockShown()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QString, shader);
    QVERIFY(editTheVertexStage());
    QVERIFY(chooseTheRowsItem());
    verifyEditKeptByTheChoice();
    QCOMPARE(window->shaderName, shaderBeforeChoice);
    verifyEditsKeptUntilReset();
    QTest::mouseClick(window->fragButton, Qt::LeftButton);
    QCOMPARE(window->shaderEdit->toPlainText(), shaderFileText(shader, ".fs"));
    verifyEditingGoesOn();
}

void tst_Commands::choosingAShaderDockHidden_data() { addShaderChoiceRows(); }

void tst_Commands::choosingAShaderDockHidden()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QString, item);
    QVERIFY(editTheVertexStage());
    QVERIFY(hideTheDock());
    QVERIFY(chooseTheRowsItem());
    verifyChoiceAskedAndDrewTheFiles();
    verifyCatalogueStringTaken(item);
    verifyEditorLeftEmpty();
}

// With the dock shown, the chosen pair is read into the editor, which shows the fragment stage.
void tst_Commands::choosingAShaderDockShown_data() { addShaderChoiceRows(); }

void tst_Commands::choosingAShaderDockShown()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QString, item);
    QFETCH(QString, shader);
    QVERIFY(editTheVertexStage());
    QVERIFY(chooseTheRowsItem());
    verifyChoiceAskedAndDrewTheFiles();
    verifyCatalogueStringTaken(item);
    ShaderEdit* editor = window->shaderEdit;
    QCOMPARE(editor->vertexSource, shaderFileText(shader, ".vs"));
    QCOMPARE(editor->fragmentSource, shaderFileText(shader, ".fs"));
    QCOMPARE(editor->toPlainText(), editor->fragmentSource);
    QVERIFY(!window->fragButton->isEnabled());
    QVERIFY(window->vertButton->isEnabled());
    QCOMPARE(window->editedShaderType, 2);
    verifyEditingGoesOn();
}


void tst_Commands::choiceWithNoCatalogueStringDoesNothing()
{
    QVERIFY(startWindow("flat", "textures/green.png", "textures/sky"));
    window->compileOutput->setPlainText("untouched");
    QString* const shaderBefore = window->shaderName;
    QString* const viewportShaderBefore = window->glWidget->shaderName;
    window->changeShaderHandle("Flat");
    window->changeTex2DHandle("green.png");
    window->changeTexCubeHandle("sky_front");
    QCOMPARE(window->shaderName, shaderBefore);
    QCOMPARE(window->glWidget->shaderName, viewportShaderBefore);
    QCOMPARE(*window->glWidget->tex2DPath, QString("textures/green.png"));
    QCOMPARE(*window->glWidget->texCubePath, QString("textures/sky"));
    QCOMPARE(window->compileOutput->toPlainText(), QString("untouched"));
}

// Choosing with the keyboard or from the list acts, even on the current item; setting the current
// item from code does not.
void tst_Commands::onlyAUsersChoiceTriggersAChange()
{
    QVERIFY(startWindow("flat", "textures/green.png", "textures/sky"));
    QComboBox* shaders = comboBoxListing("flat");
    QVERIFY(shaders);

    window->compileOutput->setPlainText("untouched");
    shaders->setCurrentIndex(shaders->findText("blue"));
    QCOMPARE(*window->glWidget->shaderName, QString("flat"));
    QCOMPARE(window->compileOutput->toPlainText(), QString("untouched"));

    shaders->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(shaders, Qt::Key_Up);
    QTest::keyClick(shaders, Qt::Key_Down);
    QCOMPARE(*window->glWidget->shaderName, shaders->currentText());
    QVERIFY(paneText(window->compileOutput).contains(linkOK));

    window->compileOutput->setPlainText("untouched");
    shaders->showPopup();
    QAbstractItemView* list = shaders->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), deadline());
    QVERIFY(clickListItem(shaders, shaders->currentIndex()));
    QTRY_VERIFY_WITH_TIMEOUT(paneText(window->compileOutput).contains(linkOK), deadline());
}

void tst_Commands::keysGoToTheViewAfterAPopup_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("closed with Escape") << false;
    QTest::newRow("a pair chosen, the question declined") << true;
}

// Once the shader box's popup closes, typed keys act on the view, not on the box: "b" would
// choose the pair "blue" in the box. A choice carried out gives the view the keys itself.
void tst_Commands::keysGoToTheViewAfterAPopup()
{
    QFETCH(bool, chosen);
    boxes = std::make_unique<ModalWatcher>(QMessageBox::Cancel);
    QVERIFY(startWindow("textured", "textures/green.png", "textures/sky"));
    QVERIFY(openEditedVertexStage());
    QComboBox* shaders = comboBoxListing("textured");
    QVERIFY(shaders);
    QTest::mouseClick(shaders, Qt::LeftButton);
    QAbstractItemView* list = shaders->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), deadline());
    if (chosen) {
        QVERIFY(clickListItem(shaders, shaders->findText("flat")));
        QCOMPARE(boxes->seen.size(), 1);
    } else {
        QTest::keyClick(list, Qt::Key_Escape);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), deadline());
    QTRY_COMPARE_WITH_TIMEOUT(window->focusWidget(), static_cast<QWidget*>(window->glWidget), deadline());
    // A closed question box gives the window back its activation through the window manager; there
    // is none here, so the test does it before typing.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get(), deadline()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window->glWidget));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_W);
    QCOMPARE(*window->glWidget->shaderName, QString("textured"));
    QCOMPARE(shaders->currentText(), QString("textured"));
    QVERIFY(window->glWidget->wireframe);
}

QTEST_MAIN(tst_Commands)
#include "tst_commands.moc"
