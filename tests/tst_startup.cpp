/*
 * Checks what the program shows and holds from its command line to the first showing of its
 * window, and that the window's controls reach the right slots. initTestCase writes one set of
 * shaders and images into a shared WorkDir, and the window tests each build a fresh Window over
 * it, so a change made to one window does not reach the next test. A method ending in _data fills
 * the rows on which the method of the same name then runs, one call per row. The helpers find
 * widgets by their place in a layout, so moving a widget breaks the lookups too.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"
#include "uniforms.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QIcon>
#include <QtTest>

#include <vector>

using namespace testsupport;

namespace {

// The connections test compares the editor with these two texts in full, comment line and line end
// included, so it notices when the wrong stage is shown.
const char* const vertexSource = "// phong vertex\nvoid main() { gl_Position = ftransform(); }\n";
const char* const fragmentSource = "// phong fragment\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// The widget in a grid cell, or null when the cell is empty.
QWidget* cell(const QGridLayout* grid, int row, int column)
{
    // A cell that holds a nested layout or a spacer has an item but no widget, so it gives null as
    // well.
    QLayoutItem* item = grid->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

QString buttonText(const QGridLayout* grid, int row, int column)
{
    // qobject_cast passes null through, so an empty cell and a widget of another class both end as
    // an empty string. A misplaced button then fails a text comparison instead of crashing the
    // test.
    const auto* button = qobject_cast<QPushButton*>(cell(grid, row, column));
    return button ? button->text() : QString();
}

QString labelText(const QGridLayout* grid, int row, int column)
{
    const auto* label = qobject_cast<QLabel*>(cell(grid, row, column));
    return label ? label->text() : QString();
}

QComboBox* comboAt(const Window& window, int column)
{
    // The search starts at the central widget, which keeps the group box around the dock's buttons
    // out of it. The result is used without a null check, so the parameters box must exist and
    // have a grid layout.
    const auto* parameters = window.centralWidget()->findChild<QGroupBox*>();
    return qobject_cast<QComboBox*>(cell(qobject_cast<QGridLayout*>(parameters->layout()), 0, column));
}

// Labels stand in the even columns and each box in the odd column after its label, hence 1, 3 and
// 5; the object box in column 7 is looked up by widgetTree itself.
QComboBox* cubeBox(const Window& window) { return comboAt(window, 1); }
QComboBox* tex2DBox(const Window& window) { return comboAt(window, 3); }
QComboBox* shaderBox(const Window& window) { return comboAt(window, 5); }

QStringList itemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Copies the strings the pointers lead to, in the order of the vector, so that the result can be
// compared with itemTexts item by item.
QStringList texts(const QVector<QString*>& names)
{
    QStringList result;
    for (const QString* name : names)
        result << *name;
    return result;
}

// Compares addresses, not text: a separate string that also reads "phong" is not a catalogue
// string. The cast is there because contains takes the vector's own element type, a pointer to a
// non-const QString.
bool isCatalogueString(const Window& window, const QString* name)
{
    for (const QVector<QString*>* names : {&window.shaderNames, &window.cubeTexNames, &window.tex2DNames}) {
        if (names->contains(const_cast<QString*>(name)))
            return true;
    }
    return false;
}

// The text shown by a combo box: its current item, or nothing when it has none.
QString selection(const QComboBox* box)
{
    // An index of -1 means that no item is selected. The marker "(none)" keeps that case apart
    // from an item whose text is empty, and the data rows below expect it literally.
    return box->currentIndex() < 0 ? QString("(none)") : box->currentText();
}

} // namespace

// Start-up: the command line, the window's construction and its first showing.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other test functions, so the files exist before the first
    // Window lists them. The names written here are the ones widgetTree expects in the boxes;
    // adding a shader or texture means extending its lists.
    void initTestCase()
    {
        GLSLPAD_REQUIRE_TEST_SCREEN();
        QVERIFY2(assets.isValid(), qPrintable(assets.errorString()));
        QVERIFY(assets.write("shaders/phong.vs", vertexSource));
        QVERIFY(assets.write("shaders/phong.fs", fragmentSource));
        QVERIFY(writeFlatShaderPair(assets, "other", Qt::green));
        QVERIFY(assets.save("textures/crate.png", solidImage(4, 4, Qt::darkYellow)));
        QVERIFY(assets.save("textures/wood.jpg", solidImage(4, 4, Qt::darkRed)));
        QVERIFY(writeSolidCubeMap(assets, "uffizi", Qt::blue));
        // One face is enough for a cube map to be listed: "sky" has just this file, yet widgetTree
        // expects it beside "uffizi". The faces lie in the same folder as the 2D textures but must
        // not turn up in the 2D box, which lists "crate" and "wood" only.
        QVERIFY(assets.save("textures/sky_up.png", solidImage(4, 4, Qt::cyan)));
        // Files that the odd start-up paths below name, in a folder the catalogue does not list.
        QVERIFY(assets.save("textures/textures/cr.jpgate.png.png", solidImage(4, 4, Qt::darkYellow)));
        // Gives the prefix textures/textures/uffizi a face on disk; a prefix without one would
        // select nothing.
        QVERIFY(assets.save("textures/textures/uffizi_front.png", solidImage(4, 4, Qt::blue)));
    }

    // Each row gives the command line (program name left out) and what the program starts on:
    // the names the viewport loads and the selection of the three combo boxes.
    void commandLineAndStartSelection_data()
    {
        // Names and types here must match the QFETCH lines of the test, and rows fill the columns
        // in this order. The names are byte arrays and are wrapped in QByteArray in the rows,
        // because Qt Test stores a bare literal as a QString, which fits only the three selection
        // columns.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("shader");
        QTest::addColumn<QByteArray>("tex2D");
        QTest::addColumn<QByteArray>("cubePrefix");
        QTest::addColumn<QString>("cubeSelection");
        QTest::addColumn<QString>("tex2DSelection");
        QTest::addColumn<QString>("shaderSelection");

        // The defaults are phong, textures/crate.png and textures/uffizi. The fixture has files
        // for all three, so each box has something to select.
        QTest::newRow("no arguments take the defaults")
            << QByteArrayList{} << QByteArray("phong") << QByteArray("textures/crate.png")
            << QByteArray("textures/uffizi") << "uffizi" << "crate" << "phong";
        QTest::newRow("one argument is the shader")
            << QByteArrayList{"other"} << QByteArray("other") << QByteArray("textures/crate.png")
            << QByteArray("textures/uffizi") << "uffizi" << "crate" << "other";
        QTest::newRow("two arguments are the shader and the 2D texture")
            << QByteArrayList{"other", "textures/wood.jpg"} << QByteArray("other")
            << QByteArray("textures/wood.jpg") << QByteArray("textures/uffizi") << "uffizi" << "wood"
            << "other";
        QTest::newRow("three arguments add the cube-map prefix")
            << QByteArrayList{"other", "textures/wood.jpg", "textures/sky"} << QByteArray("other")
            << QByteArray("textures/wood.jpg") << QByteArray("textures/sky") << "sky" << "wood" << "other";
        // The fourth argument names a different cube map on purpose: if it were used, the cube box
        // would show "uffizi" instead of "sky".
        QTest::newRow("a fourth argument is ignored")
            << QByteArrayList{"phong", "textures/crate.png", "textures/sky", "textures/uffizi"}
            << QByteArray("phong") << QByteArray("textures/crate.png") << QByteArray("textures/sky")
            << "sky" << "crate" << "phong";
        // The box holds "crate" (from crate.png), but the argument names no file.
        QTest::newRow("a 2D path naming no file selects nothing")
            << QByteArrayList{"phong", "textures/crate.jpg"} << QByteArray("phong")
            << QByteArray("textures/crate.jpg") << QByteArray("textures/uffizi") << "uffizi" << "(none)"
            << "phong";
        // The box does list "uffizi", but the bare prefix lacks the textures folder and so leads
        // to no face file. A matching item text is not enough for a selection.
        QTest::newRow("a cube prefix naming no face selects nothing")
            << QByteArrayList{"phong", "textures/crate.png", "uffizi"} << QByteArray("phong")
            << QByteArray("textures/crate.png") << QByteArray("uffizi") << "(none)" << "crate" << "phong";
        // There is no file called textures/wood, only wood.jpg, and still "wood" is selected. This
        // is also the form of path that a choice in the 2D box hands to the viewport, as the
        // connections test shows.
        QTest::newRow("a 2D path without suffix selects its image")
            << QByteArrayList{"phong", "textures/wood"} << QByteArray("phong") << QByteArray("textures/wood")
            << QByteArray("textures/uffizi") << "uffizi" << "wood" << "phong";
        QTest::newRow("a cube prefix outside textures selects no cube map")
            << QByteArrayList{"phong", "textures/crate.png", "/elsewhere/uffizi"} << QByteArray("phong")
            << QByteArray("textures/crate.png") << QByteArray("/elsewhere/uffizi") << "(none)" << "crate"
            << "phong";
        // For the 2D path, dropping "textures/" twice leaves cr.jpgate.png.png, dropping ".png"
        // twice leaves cr.jpgate, and dropping ".jpg" from the middle leaves crate, which the box
        // holds. The cube prefix loses both "textures/" and becomes uffizi. Removing just a
        // leading folder or a trailing suffix would fail this row.
        QTest::newRow("removals take every occurrence anywhere")
            << QByteArrayList{"phong", "textures/textures/cr.jpgate.png.png", "textures/textures/uffizi"}
            << QByteArray("phong") << QByteArray("textures/textures/cr.jpgate.png.png")
            << QByteArray("textures/textures/uffizi") << "uffizi" << "crate" << "phong";
        QTest::newRow("removals are case-sensitive")
            << QByteArrayList{"phong", "Textures/crate.PNG", "TEXTURES/uffizi"} << QByteArray("phong")
            << QByteArray("Textures/crate.PNG") << QByteArray("TEXTURES/uffizi") << "(none)" << "(none)"
            << "phong";
        // The shader box lists base names, so "phong.vs" matches no item although a file of that
        // name exists. No suffix is taken off, unlike with the 2D path.
        QTest::newRow("the shader argument is taken unchanged")
            << QByteArrayList{"phong.vs"} << QByteArray("phong.vs") << QByteArray("textures/crate.png")
            << QByteArray("textures/uffizi") << "uffizi" << "crate" << "(none)";
        // Names that select nothing are still kept: the test finds them unchanged in the viewport.
        QTest::newRow("arguments naming nothing select nothing")
            << QByteArrayList{"nothing", "textures/nothing.png", "textures/nothing"} << QByteArray("nothing")
            << QByteArray("textures/nothing.png") << QByteArray("textures/nothing") << "(none)" << "(none)"
            << "(none)";
        QTest::newRow("empty arguments select nothing")
            << QByteArrayList{"", "", ""} << QByteArray("") << QByteArray("") << QByteArray("") << "(none)"
            << "(none)" << "(none)";
    }

    // Runs one command line through both steps of start-up: first the split into names, then a
    // Window built from them. The boxes are read without showing the window, since the selection
    // must be in place after construction.
    void commandLineAndStartSelection()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, shader);
        QFETCH(QByteArray, tex2D);
        QFETCH(QByteArray, cubePrefix);
        QFETCH(QString, cubeSelection);
        QFETCH(QString, tex2DSelection);
        QFETCH(QString, shaderSelection);

        QByteArray programName("glslpad");
        // Builds an argv like the one main receives, as pointers into the byte arrays. The loop
        // takes each argument by reference for that reason: pointers into a loop copy would dangle
        // after its iteration.
        std::vector<char*> argv{programName.data()};
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // The count leaves out the closing null pointer. With one argument argv holds three
        // entries, the program name, the argument and null, and the count passed is 2.
        const StartupNames names = startupNamesFromArguments(int(argv.size()) - 1, argv.data());
        QCOMPARE(QByteArray(names.shader), shader);
        QCOMPARE(QByteArray(names.tex2D), tex2D);
        QCOMPARE(QByteArray(names.cubePrefix), cubePrefix);

        Window window(names.shader, names.tex2D, names.cubePrefix);
        QCOMPARE(selection(cubeBox(window)), cubeSelection);
        QCOMPARE(selection(tex2DBox(window)), tex2DSelection);
        QCOMPARE(selection(shaderBox(window)), shaderSelection);

        // The viewport and the window keep the arguments unchanged, in strings of their own.
        const GLWidget* viewport = window.glWidget;
        QCOMPARE(viewport->shaderName->toLatin1(), shader);
        QCOMPARE(viewport->tex2DPath->toLatin1(), tex2D);
        QCOMPARE(viewport->texCubePath->toLatin1(), cubePrefix);
        QCOMPARE(window.shaderName->toLatin1(), shader);
        // Compares the pointers: both strings have the same text here, but the window and the
        // viewport start with one each. That changes once a shader is chosen, when both point at
        // the same catalogue string.
        QVERIFY(window.shaderName != viewport->shaderName);
        // Presetting the boxes reaches no change command: no catalogue string is handed on.
        QVERIFY(!isCatalogueString(window, window.shaderName));
        QVERIFY(!isCatalogueString(window, viewport->shaderName));
    }

    void threeQuarterRule_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<bool>("maximized");

        // The rule compares areas, not sides: 1200 x 1200 is 1440000, exactly three quarters of
        // the 1920000 pixels of 1600 x 1200, so the limit itself counts as maximized.
        QTest::newRow("exactly three quarters opens maximized") << QSize(1200, 1200) << QSize(1600, 1200) << true;
        // 1200 x 1199 is 1438800, which is 1200 pixels under the limit. The next row takes the
        // same amount off the width, so the two sides must count alike.
        QTest::newRow("one pixel row less opens at the hinted size")
            << QSize(1200, 1199) << QSize(1600, 1200) << false;
        QTest::newRow("one pixel column less opens at the hinted size")
            << QSize(1199, 1200) << QSize(1600, 1200) << false;
        QTest::newRow("a small window on a large desktop") << QSize(660, 560) << QSize(1600, 1200) << false;
        // 369600 pixels against 307200, a share of about 1.2: going over the whole desktop is
        // maximized too.
        QTest::newRow("a desktop smaller than the window") << QSize(660, 560) << QSize(640, 480) << true;
        QTest::newRow("a window as large as the desktop") << QSize(800, 600) << QSize(800, 600) << true;
        // 551 x 45673 = 25165823 is just below three quarters of 2^25, but rounds to 25165824 as a float.
        QTest::newRow("single precision rounds a hair below up to three quarters")
            << QSize(551, 45673) << QSize(8192, 4096) << true;
        // The first row's window on twice the width: 1440000 of 3840000 is 37.5 percent, so the
        // same window no longer opens maximized.
        QTest::newRow("the wide desktop of two screens") << QSize(1200, 1200) << QSize(3200, 1200) << false;
        // Without a screen there is no desktop: the window keeps its hint.
        QTest::newRow("no desktop at all") << QSize(660, 560) << QSize() << false;
        // The desktop area is zero here, and a plain division by it would give infinity and thus
        // maximized. The row above is as delicate: a default QSize is -1 by -1, whose product is a
        // positive 1.
        QTest::newRow("a desktop of no area") << QSize(660, 560) << QSize(0, 1200) << false;
    }

    void threeQuarterRule()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, desktop);
        QFETCH(bool, maximized);
        // The rule takes two sizes and nothing else, so these rows need no window and do not
        // depend on the screen the test runs on.
        QCOMPARE(opensMaximized(window, desktop), maximized);
    }

    // On the test's 1600 x 1200 screen the window is far below three quarters: it opens at its hint.
    void showsAtTheHintedSize()
    {
        Window window("phong", "textures/crate.png", "textures/uffizi");
        window.glWidget->timer->stop();
        const QSize hint = window.sizeHint();
        // A precondition for the rest of the test: on a screen where the rule gave maximized, the
        // size checks below would be testing the wrong case. virtualSize spans all screens of the
        // desktop together.
        QVERIFY(!opensMaximized(hint, QGuiApplication::primaryScreen()->virtualSize()));
        // The viewport's 640 x 480 is part of the hint; the hidden dock is not.
        QVERIFY(hint.width() >= 640 && hint.width() < 640 + 200);
        // The 200 pixels leave room for what surrounds the viewport, whose exact size depends on
        // style and font, while the 640 x 480 below must fit in full.
        QVERIFY(hint.height() >= 480 && hint.height() < 480 + 200);

        showAtStartupSize(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window, deadline()));
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMaximized());
        QCOMPARE(window.size(), hint);
        QVERIFY(!window.shaderDock->isVisible());
    }

    // Walks the widgets of a window that is never shown, checking texts, parents, positions and
    // starting state. Casts are verified before the result is used, so a changed layout class
    // fails with a message rather than a crash.
    void widgetTree()
    {
        Window window("phong", "textures/crate.png", "textures/uffizi");
        window.glWidget->timer->stop();

        QCOMPARE(window.parent(), nullptr);
        QCOMPARE(window.windowTitle(), QString("GLSL example"));
        // The icon theme has no glslpad here: the icon built into the program stands in.
        QVERIFY(QIcon::fromTheme("glslpad").isNull());
        // Both images are brought to one format first, because QImage counts images of different
        // formats as different even when they look the same.
        QCOMPARE(window.windowIcon().pixmap(256).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(GLSLPAD_SOURCE_DIR "/packaging/icons/glslpad.png").convertToFormat(QImage::Format_ARGB32));

        // Menu bar with the one menu and its actions.
        QMenuBar* bar = window.menuBar();
        // isHidden is asked here and for the docks, not isVisible: the window is not shown, so
        // isVisible would be false for each of its children and tell nothing.
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->actions().size(), 1);
        QMenu* menu = bar->actions().first()->menu();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QString("Shaders"));
        QCOMPARE(menu->parent(), &window);
        QCOMPARE(menu->actions().size(), 4);
        // The actions are taken by position, and the count of four checked above is what makes
        // last() the fourth. The connections test also relies on the dock's toggle being the first
        // action of the first menu.
        QAction* toggle = menu->actions().first();
        QCOMPARE(toggle->text(), QString("Toggle shader edition area"));
        QCOMPARE(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QAction* save = menu->actions().at(1);
        QCOMPARE(save->text(), QString("Save shader"));
        // Compared with the standard key rather than a fixed combination, so the check follows the
        // platform's own Save shortcut.
        QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));
        QAction* picture = menu->actions().at(2);
        QCOMPARE(picture->text(), QString::fromUtf8("Save picture\u2026"));
        QCOMPARE(picture->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        QAction* uniforms = menu->actions().last();
        QCOMPARE(uniforms->text(), QString("Toggle uniforms"));
        QCOMPARE(uniforms->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));

        // The uniforms dock: hidden, in no dock area, and nothing made inside it yet.
        QCOMPARE(window.uniformsDock->windowTitle(), QString("Uniforms"));
        QCOMPARE(window.uniformsDock->objectName(), QString("uniformsDock"));
        QVERIFY(window.uniformsDock->isHidden());
        QCOMPARE(window.dockWidgetArea(window.uniformsDock), Qt::NoDockWidgetArea);
        QVERIFY(!window.uniformsDock->widget());

        // The dock: hidden, in no dock area, holding buttons, editor and compile pane.
        QDockWidget* dock = window.shaderDock;
        QCOMPARE(dock->windowTitle(), QString("Shader edition area"));
        QCOMPARE(dock->parent(), &window);
        QVERIFY(dock->isHidden());
        QVERIFY(!window.shaderEditVisible);
        QCOMPARE(window.dockWidgetArea(dock), Qt::NoDockWidgetArea);
        // The shader dock and the uniforms dock; findChildren searches the whole tree, so a
        // further dock would be noticed wherever it was nested.
        QVERIFY(window.findChildren<QDockWidget*>().size() == 2);
        QWidget* content = dock->widget();
        QCOMPARE(content->parent(), dock);
        auto* contentLayout = qobject_cast<QVBoxLayout*>(content->layout());
        QVERIFY(contentLayout);
        QCOMPARE(contentLayout->count(), 3);
        auto* buttons = qobject_cast<QGroupBox*>(contentLayout->itemAt(0)->widget());
        QVERIFY(buttons);
        QCOMPARE(buttons->title(), QString());
        QCOMPARE(contentLayout->itemAt(1)->widget(), window.shaderEdit);
        QCOMPARE(contentLayout->itemAt(2)->widget(), window.compileOutput);
        QCOMPARE(window.shaderEdit->window, &window);

        auto* grid = qobject_cast<QGridLayout*>(buttons->layout());
        QVERIFY(grid);
        QCOMPARE(cell(grid, 0, 0), window.vertButton);
        QCOMPARE(cell(grid, 0, 2), window.fragButton);
        QCOMPARE(buttonText(grid, 0, 0), QString("Vertex shader"));
        QCOMPARE(buttonText(grid, 0, 2), QString("Fragment shader"));
        QCOMPARE(buttonText(grid, 1, 1), QString("Validate shader"));
        QCOMPARE(buttonText(grid, 2, 0), QString("Reset Vertex"));
        QCOMPARE(buttonText(grid, 2, 2), QString("Reset Fragment"));
        // The buttons fill the corners of the top and bottom rows and the centre of a 3 by 3 grid,
        // which leaves these four cells empty. Only the first pair is spelled out: the type of the
        // list is deduced from it, and the braces after it follow.
        for (const auto& [row, column] : {std::pair{0, 1}, {1, 0}, {1, 2}, {2, 1}})
            QCOMPARE(cell(grid, row, column), nullptr);
        const QList<QPushButton*> allButtons = buttons->findChildren<QPushButton*>();
        // The cells checked above account for five buttons; the count shows that there is no other
        // one in the box.
        QCOMPARE(allButtons.size(), 5);
        for (const QPushButton* each : allButtons) {
            QVERIFY(each->isEnabled());
            QCOMPARE(each->parent(), buttons);
        }

        // The compile pane: read-only, exactly 100 pixels high, starting with its heading.
        QTextEdit* pane = window.compileOutput;
        QVERIFY(pane->isReadOnly());
        QCOMPARE(pane->minimumHeight(), 100);
        QCOMPARE(pane->maximumHeight(), 100);
        QCOMPARE(pane->toPlainText(), QString("Compile output: "));
        QVERIFY(window.shaderEdit->toPlainText().isEmpty());
        // 0 means that neither stage has been opened yet, which goes with the empty editor; the
        // connections test sees 1 for the vertex stage and 2 for the fragment stage.
        QCOMPARE(window.editedShaderType, 0);

        // The central area: the "Parameters" box above the viewport.
        QWidget* central = window.centralWidget();
        auto* centralLayout = qobject_cast<QVBoxLayout*>(central->layout());
        QVERIFY(centralLayout);
        QCOMPARE(centralLayout->count(), 2);
        auto* parameters = qobject_cast<QGroupBox*>(centralLayout->itemAt(0)->widget());
        QVERIFY(parameters);
        QCOMPARE(parameters->title(), QString("Parameters"));
        QCOMPARE(centralLayout->itemAt(1)->widget(), window.glWidget);
        QCOMPARE(window.glWidget->window, &window);

        auto* parameterGrid = qobject_cast<QGridLayout*>(parameters->layout());
        QVERIFY(parameterGrid);
        QCOMPARE(parameterGrid->rowCount(), 1);
        QCOMPARE(parameterGrid->columnCount(), 8);
        QCOMPARE(labelText(parameterGrid, 0, 0), QString("Cube texture:"));
        QCOMPARE(labelText(parameterGrid, 0, 2), QString("2D texture:"));
        QCOMPARE(labelText(parameterGrid, 0, 4), QString("Shader:"));
        QCOMPARE(labelText(parameterGrid, 0, 6), QString("Object:"));
        auto* objectBox = qobject_cast<QComboBox*>(cell(parameterGrid, 0, 7));
        QVERIFY(objectBox);
        // The order of the items is not that of the viewport's objectIndex: the soak test draws
        // the cube as 1, the sphere as 2 and the teapot as 0.
        QCOMPARE(itemTexts(objectBox), (QStringList{"cube", "sphere", "teapot"}));
        QCOMPARE(objectBox->currentText(), QString("cube"));
        for (int column : {0, 1, 2, 3, 4, 5, 6, 7})
            QCOMPARE(cell(parameterGrid, 0, column)->parent(), parameters);

        // The boxes list the catalogue in its own order.
        QCOMPARE(itemTexts(cubeBox(window)), texts(window.cubeTexNames));
        QCOMPARE(itemTexts(tex2DBox(window)), texts(window.tex2DNames));
        QCOMPARE(itemTexts(shaderBox(window)), texts(window.shaderNames));
        // Sorted before comparing, so the test fixes which names are listed but not the order in
        // which the catalogue holds them. The three checks above have already tied the boxes to
        // that order.
        QCOMPARE(sorted(itemTexts(cubeBox(window))), (QStringList{"sky", "uffizi"}));
        QCOMPARE(sorted(itemTexts(tex2DBox(window))), (QStringList{"crate", "wood"}));
        QCOMPARE(sorted(itemTexts(shaderBox(window))), (QStringList{"other", "phong"}));
    }

    void openGLFormatAndTimer()
    {
        Window window("phong", "textures/crate.png", "textures/uffizi");
        // What the program asks for by default is read first, then what the viewport really has.
        // The fixed-function request is checked on the asking side alone.
        const glcompat::FormatSetup asked = glcompat::defaultFormatSetup();
        QVERIFY(asked.doubleBuffer);
        QVERIFY(asked.depth);
        QVERIFY(asked.fixedFunction);
        const glcompat::FormatSetup viewport = glcompat::formatSetup(*window.glWidget);
        QVERIFY(viewport.doubleBuffer);
        QVERIFY(viewport.depth);

        // The timer runs from construction on, before the window is shown.
        QVERIFY(window.glWidget->timer->isActive());
        // Exactly zero can be expected although the timer is running: a QTimer fires from an event
        // loop, and nothing in this test runs one.
        QCOMPARE(window.glWidget->time, 0.0f);
    }

    // The viewport holds the focus from construction on, so keys reach the window through it.
    void focusIsOnTheViewport()
    {
        Window window("phong", "textures/crate.png", "textures/uffizi");
        window.glWidget->timer->stop();
        // Before the window is shown this is the child that will get the focus once the window
        // becomes active. The application-wide focus widget at the end needs an active window,
        // hence the waits in between.
        QCOMPARE(window.focusWidget(), window.glWidget);
        showAtStartupSize(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window, deadline()));
        window.activateWindow(); // there is no window manager to do it
        QVERIFY(QTest::qWaitForWindowActive(&window, deadline()));
        QCOMPARE(QApplication::focusWidget(), window.glWidget);
    }

    // Every connection made by the constructor, seen through the effect of its slot.
    void connections()
    {
        // Made before the window, so it is in place for the window's whole life and is destroyed
        // after it. The last line uses it to check that none of the steps brought up a modal box.
        ModalWatcher watcher;
        Window window("phong", "textures/crate.png", "textures/uffizi");
        showAtStartupSize(window);
        QVERIFY(QTest::qWaitForWindowExposed(&window, deadline()));
        GLWidget* viewport = window.glWidget;
        ShaderEdit* editor = window.shaderEdit;

        // The timer's ticks advance the clock.
        QTRY_VERIFY_WITH_TIMEOUT(viewport->time > 0.0f, deadline());
        viewport->timer->stop();

        // The stage buttons call the window, the other three the editor.
        window.vertButton->click();
        QCOMPARE(window.editedShaderType, 1);
        QCOMPARE(editor->toPlainText(), QString(vertexSource));
        window.fragButton->click();
        QCOMPARE(window.editedShaderType, 2);
        QCOMPARE(editor->toPlainText(), QString(fragmentSource));

        buttonNamed(window, "Validate shader")->click();
        // Validating marks both stages as edited, although nobody has typed anything. The reset
        // checks below need this starting state, so the steps cannot be reordered.
        QVERIFY(editor->vertexEdited);
        QVERIFY(editor->fragmentEdited);

        // Putting a foreign text straight into the stored source makes the effect of the reset
        // visible; otherwise it would already equal the file. The fragment flag must survive this
        // reset, which shows that the button reaches the vertex stage alone.
        editor->vertexSource = "changed";
        buttonNamed(window, "Reset Vertex")->click();
        QVERIFY(!editor->vertexEdited);
        QCOMPARE(editor->vertexSource, QString(vertexSource));
        QVERIFY(editor->fragmentEdited);

        editor->fragmentSource = "changed";
        buttonNamed(window, "Reset Fragment")->click();
        QVERIFY(!editor->fragmentEdited);
        QCOMPARE(editor->fragmentSource, QString(fragmentSource));

        // The menu action places the dock.
        window.menuBar()->actions().first()->menu()->actions().first()->trigger();
        // The dock belongs to no area until this first toggle puts it on the right, as widgetTree
        // checks for a new window.
        QVERIFY(window.shaderEditVisible);
        QCOMPARE(window.dockWidgetArea(window.shaderDock), Qt::RightDockWidgetArea);

        // A user's choice in a box reaches the window with the item's text.
        emit cubeBox(window)->textActivated("sky");
        // The signal is emitted by hand because QComboBox sends textActivated for a user's choice,
        // not when code sets the index. The item text "sky" arrives as a path prefix with the
        // folder put in front.
        QCOMPARE(*viewport->texCubePath, QString("textures/sky"));
        emit tex2DBox(window)->textActivated("wood");
        // The path is built from the item text and so has no suffix, although the file is
        // wood.jpg.
        QCOMPARE(*viewport->tex2DPath, QString("textures/wood"));
        emit shaderBox(window)->textActivated("other");
        QCOMPARE(*viewport->shaderName, QString("other"));
        // From here on the viewport and the window share one string owned by the catalogue, the
        // opposite of the state after start-up. Code that frees or replaces either name has to
        // tell the two cases apart, or the string is freed twice.
        QVERIFY(isCatalogueString(window, viewport->shaderName));
        QCOMPARE(window.shaderName, viewport->shaderName);

        QVERIFY(watcher.seen.isEmpty());
    }

private:
    // A member, so it lives as long as the test object and outlasts the windows built in the test
    // functions. They all read the same files, so a test that needs others should use a WorkDir of
    // its own.
    WorkDir assets;
};

// Creates the QApplication before the test object, which widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
