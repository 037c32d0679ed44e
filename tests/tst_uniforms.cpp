/*
 * Qt Test cases that drive a shown window and its uniforms dock through widgets, clicks and keys.
 * A test writes a shader pair into a fresh working directory, opens the window on it, finds a
 * uniform's row by name and changes the editors in that row. The outcome is then looked for in up
 * to three places: the editor, the value the GL program holds and the centre pixel of the frame.
 * The window has to be made, by startWith() or by the test itself, before row(), the GL readers or
 * centre() are used, because they go through it.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"
#include "uniforms.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {
// A fragment stage that declares `declarations` and paints `colour`, a vec4 expression of them.
QByteArray paintingStage(const QByteArray& declarations, const QByteArray& colour)
{
    // The declarations come first so that a #version line in them stays at the top of the text.
    // The newline before main() matters too: the declarations may end in a // comment, which would
    // otherwise swallow the function.
    return declarations + "\nvoid main()\n{\n    gl_FragColor = " + colour + ";\n}\n";
}

// Null gives an empty vector, so a test can count the editors of a row that was not found. Callers
// pair index c with component c, which relies on the boxes being found in component order.
QVector<QDoubleSpinBox*> floatBoxes(QWidget* row)
{
    return row ? row->findChildren<QDoubleSpinBox*>().toVector() : QVector<QDoubleSpinBox*>();
}

// QSpinBox and QDoubleSpinBox are siblings under QAbstractSpinBox, so a row of float editors
// yields nothing here and a row of int editors yields nothing from floatBoxes(). The tests tell
// the kind of a row by which vector is filled.
QVector<QSpinBox*> intBoxes(QWidget* row)
{
    return row ? row->findChildren<QSpinBox*>().toVector() : QVector<QSpinBox*>();
}

// One check box stands for one bool component, so a bvec3 row is expected to give three.
QVector<QCheckBox*> checkBoxes(QWidget* row)
{
    return row ? row->findChildren<QCheckBox*>().toVector() : QVector<QCheckBox*>();
}

// Takes the first label found in the row as its name. Unlike the editor lookups above, it needs a
// row that is not null.
QString labelOf(QWidget* row)
{
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    return labels.isEmpty() ? QString() : labels.first()->text();
}
} // namespace

// The "Uniforms" dock: a row of editors for each active uniform of the linked program, the values
// set through them read back from the program and seen in the frame, kept across rebuilds and
// dropped on a pair choice; and the clock's row.
class tst_Uniforms : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no files or values carry
    // over. The window is not made here because the shader files, which differ by test, have to
    // exist first.
    void init()
    {
        dir = std::make_unique<WorkDir>();
        QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
        boxes = std::make_unique<ModalWatcher>(QMessageBox::Discard);
    }

    // The window goes first, so the watcher and the working directory are still there while it is
    // torn down. This also runs after a failed test, when some pointers may still be null; reset()
    // accepts that.
    void cleanup()
    {
        window.reset();
        boxes.reset();
        dir.reset();
    }

    void dockStartsHiddenAndIsMadeWhenShown();
    void typesSetThroughTheirEditors_data();
    void typesSetThroughTheirEditors();
    void colourButtonSetsAColour();
    void commentsGiveRangesAndColours();
    void arraysStructsAndOtherTypes();
    void firstValuesAreTheInitializers();
    void resetGoesBackToTheFirstValue();
    void valuesHoldAcrossRebuildsUntilAPairIsChosen();
    void failedBuildLeavesThePanel();
    void fiveHundredUniformsAreListed();
    void clockRowFollowsSpaceAndSetsTheClock();

private:
    // Writes both stages, opens the window on them, then shows the dock and waits for it, so rows
    // can be looked up as soon as this returns true. It reports failure by its result because a
    // QVERIFY in here would only leave this function; callers wrap the call in QVERIFY to stop the
    // test itself.
    bool startWith(const QByteArray& fragment, const char* name = "pair")
    {
        if (!dir->write("shaders/" + QByteArray(name) + ".vs", passThroughVertexShader())
            || !dir->write("shaders/" + QByteArray(name) + ".fs", fragment))
            return false;
        window = std::make_unique<ShownWindow>(name, "textures/none.png", "textures/none", ShownWindow::Show::Active);
        if (!window->isShown())
            return false;
        window->toggleUniforms();
        return QTest::qWaitFor([this] { return window->uniformsDock->isVisible(); }, deadline());
    }

    // A row's object name is the uniform's full GL name, such as "light.colour" or "gains[1]", and
    // the search goes down through nested widgets. Null means that no such row is listed, which
    // several tests check for.
    QWidget* row(const QString& name) const { return window->uniformsDock->findChild<QWidget*>(name); }

    // What the program drawn holds, read back from the GL.
    template <typename Value, void (*read)(GLuint, GLint, Value*)>
    QVector<Value> held(const char* name, int components)
    {
        // The glGetUniform calls act on the current context, so the viewport's has to be made
        // current before the program is queried.
        window->glWidget->makeCurrent();
        const GLuint program = window->glWidget->program->programId();
        // The GL writes as many values as the uniform's type has, whatever `components` says;
        // sixteen is enough for the largest float type, a mat4. The zeros remain if the name has
        // no location, since the read then fails without writing.
        Value values[16] = {};
        read(program, glGetUniformLocation(program, name), values);
        return QVector<Value>(values, values + components);
    }
    QVector<float> floatsHeld(const char* name, int components) { return held<GLfloat, glGetUniformfv>(name, components); }
    // Bool uniforms are read through this as well: the GL returns them as integers, 0 for false.
    QVector<int> intsHeld(const char* name, int components) { return held<GLint, glGetUniformiv>(name, components); }

    QRgb centre() { return centrePixel(window->glWidget); }

    // Members are destroyed in reverse order of declaration, so the window, declared last, goes
    // before the watcher and the directory, as in cleanup().
    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ModalWatcher> boxes;
    std::unique_ptr<ShownWindow> window;
};

// Makes the window itself instead of calling startWith(), which would already have shown the dock
// and so hidden the state checked first.
void tst_Uniforms::dockStartsHiddenAndIsMadeWhenShown()
{
    QVERIFY(dir->write("shaders/pair.vs", passThroughVertexShader()));
    QVERIFY(dir->write("shaders/pair.fs", paintingStage("uniform float gain;", "vec4(gain)")));
    window = std::make_unique<ShownWindow>("pair", "textures/none.png", "textures/none", ShownWindow::Show::Active);
    QVERIFY(window->isShown());
    UniformsDock* dock = window->findChild<UniformsDock*>("uniformsDock");
    QCOMPARE(dock, window->uniformsDock);
    QCOMPARE(dock->windowTitle(), QString("Uniforms"));
    QVERIFY(!dock->isVisible());
    // Nothing of the panel exists before it is first shown, and nothing is listed.
    QVERIFY(!dock->panel());
    QVERIFY(!dock->findChild<QDoubleSpinBox*>());
    QVERIFY(!window->glWidget->userUniforms->isListing());

    // The action is searched for by its text in the first menu of the menu bar; if the text
    // changes, toggle stays null and the check after the loop fails.
    QAction* toggle = nullptr;
    for (QAction* action : window->menuBar()->actions().first()->menu()->actions()) {
        if (action->text() == "Toggle uniforms")
            toggle = action;
    }
    QVERIFY(toggle);
    QCOMPARE(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));

    // The key goes to the viewport and reaches the action as a window shortcut, which needs an
    // active window; hence Show::Active above.
    QTest::keyClick(window->glWidget, Qt::Key_U, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), deadline());
    QCOMPARE(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QVERIFY(dock->panel());
    QVERIFY(row("gain"));

    // With the shader edition area, below it.
    window->toggleShaderEdition();
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->isVisible(), deadline());
    // Both docks are laid out in the main window's coordinates, so their edges can be compared
    // directly. The layout settles in the event loop, hence the retry instead of a single check.
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->geometry().bottom() < dock->geometry().top(), deadline());
    QCOMPARE(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);

    // Hiding is expected to be complete when the key click returns, so nothing is waited for here.
    // Only the uniforms dock may go, and the focus has to land in the viewport, where the next key
    // is sent.
    QTest::keyClick(window->glWidget, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(!dock->isVisible());
    QVERIFY(window->shaderDock->isVisible());
    QVERIFY(window->glWidget->hasFocus());
    QTest::keyClick(window->glWidget, Qt::Key_U, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), deadline());
    QTRY_VERIFY_WITH_TIMEOUT(window->shaderDock->geometry().bottom() < dock->geometry().top(), deadline());

    // Its own close button hides it and gives the keys back to the viewport.
    row("gain")->findChild<QDoubleSpinBox*>()->setFocus();
    // The spin box was given the focus just before, so that finding it in the viewport afterwards
    // shows that closing the dock moved it. The object name is the one Qt gives the button;
    // QDockWidget has no accessor for it.
    auto* close = dock->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dock->isVisible());
    QVERIFY(window->glWidget->hasFocus());
    QTest::keyClick(window->glWidget, Qt::Key_U, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(dock->isVisible(), deadline());
}

// The expected colours are the painted components times 255, rounded: 0.25 gives 63.75, so 64.
// Halves can round either way, as 0.5 gives 127.5, which the tolerance of 2 in the comparison
// allows for.
void tst_Uniforms::typesSetThroughTheirEditors_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QByteArray>("colour"); // what the stage paints, from the uniform
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantList>("values"); // given to the row's editors, in order
    QTest::addColumn<QColor>("expected");

    const QVariantList none;
    QTest::newRow("float") << QByteArray("uniform float v;") << QByteArray("vec4(v, 0.0, 0.0, 1.0)") << "v"
                           << QVariantList{0.5} << QColor(128, 0, 0);
    // Integers are divided by ten to bring them into the visible range: 7 gives 0.7, and 0.7 * 255
    // = 178.5, written as 179.
    QTest::newRow("int") << QByteArray("uniform int v;") << QByteArray("vec4(float(v) / 10.0, 0.0, 0.0, 1.0)")
                         << "v" << QVariantList{7} << QColor(179, 0, 0);
    // False paints white, not black, so an editor that did nothing cannot be mistaken for a frame
    // that was never drawn.
    QTest::newRow("bool") << QByteArray("uniform bool v;") << QByteArray("v ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0)")
                          << "v" << QVariantList{true} << QColor(0, 255, 0);
    QTest::newRow("vec2") << QByteArray("uniform vec2 v;") << QByteArray("vec4(v, 0.0, 1.0)") << "v"
                          << QVariantList{0.25, 0.75} << QColor(64, 191, 0);
    QTest::newRow("vec3") << QByteArray("uniform vec3 v;") << QByteArray("vec4(v, 1.0)") << "v"
                          << QVariantList{1.0, 0.5, 0.25} << QColor(255, 128, 64);
    // Alpha is multiplied into the colour because only red, green and blue are expected to show
    // it: 1.0 * 0.5 gives 128 in red and blue. The bvec4 row does the same with its fourth
    // component.
    QTest::newRow("vec4") << QByteArray("uniform vec4 v;") << QByteArray("vec4(v.rgb * v.a, 1.0)") << "v"
                          << QVariantList{1.0, 0.0, 1.0, 0.5} << QColor(128, 0, 128);
    QTest::newRow("ivec2") << QByteArray("uniform ivec2 v;") << QByteArray("vec4(vec2(v) / 10.0, 0.0, 1.0)")
                           << "v" << QVariantList{2, 10} << QColor(51, 255, 0);
    QTest::newRow("ivec3") << QByteArray("uniform ivec3 v;") << QByteArray("vec4(vec3(v) / 10.0, 1.0)") << "v"
                           << QVariantList{10, 5, 0} << QColor(255, 128, 0);
    QTest::newRow("ivec4") << QByteArray("uniform ivec4 v;") << QByteArray("vec4(v) / 10.0") << "v"
                           << QVariantList{0, 0, 10, 10} << QColor(0, 0, 255);
    QTest::newRow("bvec2") << QByteArray("uniform bvec2 v;") << QByteArray("vec4(vec2(v), 0.0, 1.0)") << "v"
                           << QVariantList{false, true} << QColor(0, 255, 0);
    QTest::newRow("bvec3") << QByteArray("uniform bvec3 v;") << QByteArray("vec4(vec3(v), 1.0)") << "v"
                           << QVariantList{true, false, true} << QColor(255, 0, 255);
    QTest::newRow("bvec4") << QByteArray("uniform bvec4 v;") << QByteArray("vec4(vec3(v.xyz), 1.0) * float(v.w)")
                           << "v" << QVariantList{true, true, false, true} << QColor(255, 255, 0);
    QTest::newRow("member of a struct")
        << QByteArray("struct Light { vec3 colour; float power; };\nuniform Light light;")
        << QByteArray("vec4(light.colour * light.power, 1.0)") << "light.colour" << QVariantList{0.0, 1.0, 1.0}
        << QColor(0, 0, 0); // the power is still 0
    // Only the middle element is set while its neighbours stay 0, so a value sent to the wrong
    // index would show as red or blue instead of green.
    QTest::newRow("element of an array") << QByteArray("uniform float gains[3];")
                                         << QByteArray("vec4(gains[0], gains[1], gains[2], 1.0)") << "gains[1]"
                                         << QVariantList{1.0} << QColor(0, 255, 0);
}

// Each editor sets its uniform: the program holds the value, and the next frame paints with it.
void tst_Uniforms::typesSetThroughTheirEditors()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, colour);
    QFETCH(QString, name);
    QFETCH(QVariantList, values);
    QFETCH(QColor, expected);

    QVERIFY(startWith(paintingStage(declaration, colour)));
    QWidget* edited = row(name);
    QVERIFY2(edited, qPrintable(name));
    QCOMPARE(labelOf(edited), name);

    const QVector<QDoubleSpinBox*> floats = floatBoxes(edited);
    const QVector<QSpinBox*> ints = intBoxes(edited);
    const QVector<QCheckBox*> checks = checkBoxes(edited);
    // A row holds one kind of editor, so two of the three sizes are 0 and the sum is the number of
    // components. The check also keeps the indexing in the loops below within bounds.
    QCOMPARE(int(floats.size() + ints.size() + checks.size()), int(values.size()));
    for (int c = 0; c < values.size(); ++c) {
        if (!floats.isEmpty())
            floats[c]->setValue(values[c].toDouble());
        else if (!ints.isEmpty())
            ints[c]->setValue(values[c].toInt());
        else
            checks[c]->setChecked(values[c].toBool());
    }
    // Setting a value redraws at once.
    QVERIFY2(closeTo(window->glWidget->grabFrameBuffer().pixel(window->glWidget->width() / 2,
                                                                 window->glWidget->height() / 2),
                     expected.rgb(), 2),
             qPrintable(colourName(centreOf(window->glWidget->grabFrameBuffer()))));
    QVERIFY2(closeTo(centre(), expected.rgb(), 2), qPrintable(colourName(centre())));

    const QByteArray glName = name.toLatin1();
    for (int c = 0; c < values.size(); ++c) {
        // The floats in the table, such as 0.25, 0.5 and 0.75, are exact in binary, so widening
        // them to double loses nothing. A bool is only compared with 0, not with a particular true
        // value.
        if (!floats.isEmpty())
            QCOMPARE(double(floatsHeld(glName, int(values.size()))[c]), values[c].toDouble());
        else if (!ints.isEmpty())
            QCOMPARE(intsHeld(glName, int(values.size()))[c], values[c].toInt());
        else
            QCOMPARE(intsHeld(glName, int(values.size()))[c] != 0, values[c].toBool());
    }
}

void tst_Uniforms::colourButtonSetsAColour()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startWith(paintingStage("uniform vec4 tint; // colour", "vec4(tint.rgb * tint.a, 1.0)")));
    QPushButton* button = row("tint")->findChild<QPushButton*>("colour");
    QVERIFY(button);
    bool alphaShown = false;
    // click() does not return until the modal dialog is closed, so the dialog has to be answered
    // from inside its own event loop. The timer does that and must be started before the click. It
    // repeats, so a tick that comes before the dialog is active just does nothing.
    QTimer answer;
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            alphaShown = dialog->testOption(QColorDialog::ShowAlphaChannel);
            dialog->setCurrentColor(QColor(0, 255, 0, 128));
            dialog->accept();
        }
    });
    answer.start(20);
    button->click();
    answer.stop();
    QVERIFY(alphaShown);
    const QVector<float> held = floatsHeld("tint", 4);
    QCOMPARE(held[0], 0.0f);
    QCOMPARE(held[1], 1.0f);
    // An alpha of 128 becomes 128 / 255, about 0.502, which a float cannot hold exactly, hence the
    // tolerance. The stage multiplies green by it, so a full green is drawn as 128.
    QVERIFY(qAbs(held[3] - 128.0f / 255.0f) < 1e-3f);
    QVERIFY2(closeTo(centre(), qRgb(0, 128, 0), 2), qPrintable(colourName(centre())));
    // The button shows the colour chosen.
    const QImage swatch = button->icon().pixmap(button->iconSize()).toImage();
    QCOMPARE(QColor(swatch.pixel(2, 2)).green(), 255);
}

void tst_Uniforms::commentsGiveRangesAndColours()
{
    // The painted expression uses each uniform because a linker may drop unused ones, and a
    // dropped uniform is not active and gets no row. The last declaration holds both hint words in
    // a form that should count for nothing: its range is incomplete and a float takes no colour.
    QVERIFY(startWith(paintingStage("uniform float gain; // 0.0 .. 10.0\n"
                                    "uniform float plain;\n"
                                    "uniform int count; // 2 .. 12\n"
                                    "uniform int many;\n"
                                    "uniform vec3 tint; // colour 0 .. 1\n"
                                    "uniform vec3 spot; /* colour */\n"
                                    "uniform float odd; // colour .. nonsense 5 ..",
                                    "vec4(tint + spot * gain * plain * odd, float(count + many))")));
    const auto slider = [this](const char* name) { return row(name)->findChild<QSlider*>(); };
    QVERIFY(slider("gain") && slider("plain") && slider("count") && slider("many") && slider("odd"));
    QCOMPARE(slider("count")->minimum(), 2);
    QCOMPARE(slider("count")->maximum(), 12);
    // Without a comment an int slider ends at 100, and a float slider, checked below with "plain",
    // ends at 1.0.
    QCOMPARE(slider("many")->maximum(), 100);

    // A float's slider runs over the range: its middle is the range's.
    slider("gain")->setValue((slider("gain")->minimum() + slider("gain")->maximum()) / 2);
    QCOMPARE(floatBoxes(row("gain"))[0]->value(), 5.0);
    slider("plain")->setValue(slider("plain")->maximum());
    QCOMPARE(floatBoxes(row("plain"))[0]->value(), 1.0);
    // A value beyond the range is taken; the slider rests at its end.
    floatBoxes(row("gain"))[0]->setValue(25.0);
    QCOMPARE(slider("gain")->value(), slider("gain")->maximum());
    QCOMPARE(floatBoxes(row("gain"))[0]->value(), 25.0);
    // The same rule at the low end: the spin box keeps -3 while the slider stops at its minimum.
    intBoxes(row("many"))[0]->setValue(-3);
    QCOMPARE(slider("many")->value(), slider("many")->minimum());
    QCOMPARE(intBoxes(row("many"))[0]->value(), -3);

    QVERIFY(row("tint")->findChild<QPushButton*>("colour"));
    QVERIFY(!row("spot")->findChild<QPushButton*>("colour")); // not at the end of a line
    QVERIFY(!row("odd")->findChild<QPushButton*>("colour"));  // not a vec3 or vec4
}

void tst_Uniforms::arraysStructsAndOtherTypes()
{
    // Version 130 is needed for the uint uniform. The comments inside the struct belong to its
    // members, so the hints have to reach light.colour and light.power through the uniform's type.
    QVERIFY(startWith(paintingStage("#version 130\n"
                                    "struct Light { vec3 colour; // colour\n"
                                    "    float power; // 0 .. 4\n};\n"
                                    "uniform Light light;\n"
                                    "uniform float few[3];\n"
                                    "uniform float many[20];\n"
                                    "uniform mat4 turn;\n"
                                    "uniform sampler2D Tex2D;\n"
                                    "uniform sampler2D extra;\n"
                                    "uniform uint count;\n",
                                    "texture2D(Tex2D, vec2(0.5)) + texture2D(extra, vec2(0.5)) + turn[0]"
                                    " + vec4(light.colour * light.power, few[2] + many[19] + float(count))")));
    QVERIFY(row("light.colour")->findChild<QPushButton*>("colour"));
    QCOMPARE(row("light.power")->findChild<QSlider*>() != nullptr, true);
    for (int i = 0; i < 3; ++i)
        QVERIFY(row(QString("few[%1]").arg(i)));
    // An array gets rows for its first 16 elements and a line that counts the rest: of the 20
    // here, 16 are listed and "4 more" are announced.
    for (int i = 0; i < 16; ++i)
        QVERIFY(row(QString("many[%1]").arg(i)));
    QVERIFY(!row("many[16]"));
    QStringList texts;
    for (QLabel* label : window->uniformsDock->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY2(texts.contains(QString::fromUtf8("\u2026 and 4 more")), qPrintable(texts.join(" | ")));
    // The viewport's own uniforms are not listed; the others that the table cannot set are.
    QVERIFY(!row("Tex2D"));
    // A matrix, a sampler that the viewport does not own and an unsigned int: each gets a row with
    // its name and a note, but no editor.
    for (const char* fixed : {"turn", "extra", "count"}) {
        QVERIFY2(row(fixed), fixed);
        QVERIFY(row(fixed)->findChildren<QAbstractSpinBox*>().isEmpty());
        QStringList words;
        for (QLabel* label : row(fixed)->findChildren<QLabel*>())
            words << label->text();
        QVERIFY2(words.contains("not adjustable here"), qPrintable(words.join(" | ")));
    }

    // In the order of their declarations.
    QVector<int> places;
    // The place of a row is its index among the dock's widgets, which stands for its position in
    // the panel. These rows were found above, so none of the indexes is the -1 of a missing
    // widget.
    for (const char* name : {"light.colour", "few[0]", "many[0]", "turn", "extra", "count"})
        places << window->uniformsDock->findChildren<QWidget*>().indexOf(row(name));
    QVERIFY2(std::is_sorted(places.begin(), places.end()), qPrintable(QString::number(places.size())));
}

// GLSL accepts uniform initializers from version 1.20 on, hence the #version line. A uniform
// without one, like "zero", starts at 0.
void tst_Uniforms::firstValuesAreTheInitializers()
{
    QVERIFY(startWith(paintingStage("#version 120\n"
                                    "uniform float gain = 0.5;\n"
                                    "uniform ivec2 steps = ivec2(3, -4);\n"
                                    "uniform vec3 tint = vec3(0.25, 0.5, 1.0); // colour\n"
                                    "uniform bool on = true;\n"
                                    "uniform float zero;\n",
                                    "vec4(tint * gain * zero, float(steps.x + steps.y) * float(on))")));
    QCOMPARE(floatBoxes(row("gain"))[0]->value(), 0.5);
    QCOMPARE(intBoxes(row("steps"))[0]->value(), 3);
    QCOMPARE(intBoxes(row("steps"))[1]->value(), -4);
    QCOMPARE(floatBoxes(row("tint"))[2]->value(), 1.0);
    QVERIFY(checkBoxes(row("on"))[0]->isChecked());
    QCOMPARE(floatBoxes(row("zero"))[0]->value(), 0.0);
}

void tst_Uniforms::resetGoesBackToTheFirstValue()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startWith(paintingStage("#version 120\nuniform float red = 0.25;", "vec4(red, 0.0, 0.0, 1.0)")));
    // Moves the value away from 0.25 first and checks that the frame follows, so the reset has
    // something to undo. Afterwards 0.25 must be back in the editor, the program and the frame,
    // where it is drawn as 64.
    floatBoxes(row("red"))[0]->setValue(1.0);
    QVERIFY(closeTo(centre(), qRgb(255, 0, 0), 2));
    QToolButton* reset = row("red")->findChild<QToolButton*>("reset");
    QVERIFY(reset);
    reset->click();
    QCOMPARE(floatBoxes(row("red"))[0]->value(), 0.25);
    QCOMPARE(floatsHeld("red", 1)[0], 0.25f);
    QVERIFY2(closeTo(centre(), qRgb(64, 0, 0), 2), qPrintable(colourName(centre())));
}

// A value set holds after validate, a texture choice and a file change, while the pair has a
// uniform of its name and type; a pair choice drops it.
void tst_Uniforms::valuesHoldAcrossRebuildsUntilAPairIsChosen()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    // The texture and the second pair are written before the window opens, so both can be chosen
    // by name later in the test.
    QVERIFY(dir->save("textures/grey.png", solidImage(4, 4, Qt::gray)));
    QVERIFY(dir->write("shaders/other.vs", passThroughVertexShader()));
    QVERIFY(dir->write("shaders/other.fs", paintingStage("uniform float green;", "vec4(0.0, green, 0.0, 1.0)")));
    QVERIFY(startWith(paintingStage("uniform float green;\nuniform float blue;", "vec4(0.0, green, blue, 1.0)")));
    floatBoxes(row("green"))[0]->setValue(1.0);
    QVERIFY(closeTo(centre(), qRgb(0, 255, 0), 2));

    // Looks at the editor, the frame and the program, since a rebuild could restore one and lose
    // another. The warning names the step that failed, which the QVERIFY around a plain bool would
    // not show.
    const auto holds = [this](const char* when) {
        const bool shown = row("green") && floatBoxes(row("green"))[0]->value() == 1.0;
        const bool drawn = closeTo(centre(), qRgb(0, 255, 0), 2);
        if (!shown || !drawn)
            qWarning("after %s: shown %d, drawn %d (%s)", when, shown, drawn, qPrintable(colourName(centre())));
        return shown && drawn && floatsHeld("green", 1)[0] == 1.0f;
    };

    // The pane is marked before the file is written, so the loss of the mark shows that a new
    // frame has been painted since. Marking it afterwards could miss the reload.
    markPane(*window);
    // The new text drops blue and gives green a range comment. Neither may cost green its value,
    // because its name and type are unchanged.
    QVERIFY(dir->write("shaders/pair.fs", paintingStage("uniform float green; // 0 .. 2", "vec4(0.0, green, 0.0, 1.0)")));
    QVERIFY(QTest::qWaitFor([this] { return !paneIsMarked(*window); }, deadline()));
    QVERIFY(holds("a file change"));
    QVERIFY(!row("blue"));

    window->changeTex2DHandle("grey");
    QVERIFY(holds("a texture choice"));

    window->toggleShaderEdition();
    QVERIFY(waitForDockLayout(*window));
    window->editFragShader();
    // Blue returns as an int, so its row must now have one integer box; green is still a float and
    // keeps 1.0.
    window->shaderEdit->setPlainText(QString::fromLatin1(
        paintingStage("uniform float green;\nuniform int blue;", "vec4(0.0, green, float(blue), 1.0)")));
    window->shaderEdit->validate();
    QVERIFY(holds("validate"));
    QCOMPARE(intBoxes(row("blue")).size(), 1);

    // Another type under the same name is a new uniform.
    window->shaderEdit->setPlainText(QString::fromLatin1(paintingStage("uniform vec2 green;", "vec4(0.0, green, 1.0)")));
    window->shaderEdit->validate();
    QCOMPARE(floatBoxes(row("green")).size(), 2);
    QCOMPARE(floatBoxes(row("green"))[0]->value(), 0.0);
    // Going back to float does not bring the old 1.0 back: it was dropped when green became a
    // vec2.
    window->shaderEdit->setPlainText(QString::fromLatin1(paintingStage("uniform float green;", "vec4(0.0, green, 0.0, 1.0)")));
    window->shaderEdit->validate();
    QCOMPARE(floatBoxes(row("green"))[0]->value(), 0.0);

    // Sets a value again so that the pair choice has one to drop. The other pair also declares a
    // float named green, so name and type match and only the choice itself accounts for the 0.
    floatBoxes(row("green"))[0]->setValue(1.0);
    window->changeShaderHandle("other");
    QCOMPARE(floatBoxes(row("green"))[0]->value(), 0.0);
    QCOMPARE(floatsHeld("green", 1)[0], 0.0f);
    QVERIFY2(closeTo(centre(), qRgb(0, 0, 0), 2), qPrintable(colourName(centre())));
}

void tst_Uniforms::failedBuildLeavesThePanel()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QVERIFY(startWith(paintingStage("uniform float green;", "vec4(0.0, green, 0.0, 1.0)")));
    floatBoxes(row("green"))[0]->setValue(1.0);
    QWidget* before = row("green");
    window->toggleShaderEdition();
    QVERIFY(waitForDockLayout(*window));
    window->editFragShader();
    // The missing semicolon after vec4(other) makes the compile fail. The row must then be the
    // very same widget as before, not an equal one made anew, and the last good program goes on
    // being drawn.
    window->shaderEdit->setPlainText("uniform float other;\nvoid main() { gl_FragColor = vec4(other) }\n");
    window->shaderEdit->validate();
    QCOMPARE(row("green"), before);
    QVERIFY(!row("other"));
    QCOMPARE(floatBoxes(row("green"))[0]->value(), 1.0);
    QVERIFY(closeTo(centre(), qRgb(0, 255, 0), 2));
}

void tst_Uniforms::fiveHundredUniformsAreListed()
{
    QByteArray declarations;
    // The sum names all 500 uniforms, which keeps them active; it starts with 0.0 so that each
    // term can be appended with a plus sign.
    QByteArray sum = "0.0";
    for (int i = 0; i < 500; ++i) {
        declarations += "uniform float u" + QByteArray::number(i) + ";\n";
        sum += " + u" + QByteArray::number(i);
    }
    QVERIFY(startWith(paintingStage(declarations, "vec4(" + sum + ")")));
    // Steps of 7 sample the list without 500 lookups. They end at 497, so the last uniform is
    // checked on its own.
    for (int i = 0; i < 500; i += 7)
        QVERIFY2(row(QString("u%1").arg(i)), qPrintable(QString::number(i)));
    QVERIFY(row("u499"));
    // The rows scroll; the dock keeps its size.
    auto* scroll = window->uniformsDock->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 0, deadline());
    QVERIFY(window->uniformsDock->height() <= window->height());

    // Listed again after a rebuild, on the same rows.
    QWidget* first = row("u0");
    // Comparing pointers shows that a rebuild with the same uniforms reuses the rows instead of
    // making new ones.
    window->glWidget->reloadShader();
    QCOMPARE(row("u0"), first);
}

// The clock's row, in step with Space: its spin box shows the clock and sets it, its button
// pauses and resumes it.
void tst_Uniforms::clockRowFollowsSpaceAndSetsTheClock()
{
    QVERIFY(startWith(paintingStage("uniform float Time;", "vec4(fract(Time))")));
    // The clock's row is the only one named Time: the uniform is not one of the listed ones.
    QCOMPARE(window->uniformsDock->findChildren<QWidget*>("Time").size(), 1);
    QWidget* clock = row("Time");
    QVERIFY(clock);
    QCOMPARE(labelOf(clock), QString("Time"));
    auto* box = clock->findChild<QDoubleSpinBox*>();
    auto* pause = clock->findChild<QPushButton*>("pause");
    QVERIFY(box && pause);
    GLWidget* view = window->glWidget;

    view->setFocus();
    // Calls the clock's step directly instead of waiting for it: one call adds 0.1, so two give
    // 0.2.
    view->updateTime();
    view->updateTime();
    QCOMPARE(box->value(), 0.2);
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(pause->isChecked());
    // A step while paused must leave the time alone, so the box still shows 0.2.
    view->updateTime();
    QCOMPARE(box->value(), 0.2);
    pause->click();
    QVERIFY(view->clockRunning());
    pause->click();
    QVERIFY(!view->clockRunning());

    // The clock is paused at this point, so the value set stays until Space resumes it. One step
    // then makes 12.6; the time is a float, and the box rounds it to its decimals, which lets it
    // compare equal.
    box->setValue(12.5);
    QCOMPARE(view->time, 12.5f);
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(!pause->isChecked());
    view->updateTime();
    QCOMPARE(box->value(), 12.6);
}

// Makes the application object and runs the slots. The moc file is included below because a class
// with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(tst_Uniforms)
#include "tst_uniforms.moc"
