/*
 * Drives the viewport with synthetic mouse and wheel events and clock ticks, then compares its
 * public members and the number of frames it drew. Gestures are lists of Step values in fractions
 * of the widget's size; send() turns each into a Qt event, and an Outcome holds the members
 * expected afterwards. One window, built in initTestCase(), serves the whole run, while init() and
 * cleanup() give each test function and data row a fresh viewport with its timer stopped and its
 * frame count at zero. Rows therefore start from the same idle state and do not depend on each
 * other.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace testsupport;

namespace {

// A viewport that counts the frames it draws, so that a test sees every repaint it causes.
class CountingGLWidget : public GLWidget
{
public:
    using GLWidget::GLWidget;
    // Public so that init() can set it back to zero once the frames caused by showing the widget
    // are over.
    int frames = 0;

protected:
    // Counts at the moment of drawing. The tests read the count right after sending an event,
    // without running the event loop, so a repaint that was merely scheduled would be missed and
    // the comparison would fail.
    void paintGL() override
    {
        ++frames;
        GLWidget::paintGL();
    }
};

// One input event of a scripted gesture. Positions are fractions of the viewport's width and
// height, measured from its top left corner like widget pixels.
struct Step {
    // Decides which fields send() reads: a wheel step uses angleDelta and ignores both button
    // fields, a move ignores button.
    enum Type { Press, Move, Release, Wheel };
    Type type = Move;
    double x = 0.5;
    double y = 0.5;
    Qt::MouseButton button = Qt::NoButton; // the button pressed or released
    Qt::MouseButtons buttons;              // the buttons held after the event
    Qt::KeyboardModifiers modifiers;
    QPoint angleDelta;
};
using Gesture = QVector<Step>;

// The held set includes the button going down. Left empty it becomes that button alone, so
// press(Qt::LeftButton, 0, 0.5) reports the left button held, while a second button has to be
// given with both, as in press(Qt::RightButton, 0, 0.5, LR).
Step press(Qt::MouseButton button, double x, double y, Qt::MouseButtons held = {},
           Qt::KeyboardModifiers modifiers = {})
{
    Step step;
    step.type = Step::Press;
    step.x = x;
    step.y = y;
    step.button = button;
    step.buttons = held ? held : Qt::MouseButtons(button);
    step.modifiers = modifiers;
    return step;
}

// Held buttons are passed by hand and not carried over from the press, so a row can also move with
// nothing held after a release.
Step move(double x, double y, Qt::MouseButtons held)
{
    Step step;
    step.type = Step::Move;
    step.x = x;
    step.y = y;
    step.buttons = held;
    return step;
}

// The position stays at the default centre, which does no harm to the expected values because a
// release does not record the pointer.
Step release(Qt::MouseButton button, Qt::MouseButtons stillHeld = {})
{
    Step step;
    step.type = Step::Release;
    step.button = button;
    step.buttons = stillHeld;
    return step;
}

// Happens at the default centre of the viewport and carries its own modifiers, independent of
// those given to an earlier press.
Step wheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers = {})
{
    Step step;
    step.type = Step::Wheel;
    step.angleDelta = angleDelta;
    step.modifiers = modifiers;
    return step;
}

// A positive vertical delta is Qt's sign for turning the wheel away from the user; 120 is one
// notch of a common wheel.
QPoint up(int amount = 120) { return QPoint(0, amount); }
QPoint down(int amount = 120) { return QPoint(0, -amount); }

// Camera and light members after a gesture, and the drag state left behind.
struct Outcome {
    // Mode 10 is the idle state, expected before any press and after a drag has ended.
    int mode = 10;
    QVector<int> flags{0, 0, 0, 0, 0, 0}; // left, middle, right, shift, ctrl, alt
    double camYaw = 0.0;
    double camPitch = 20.0;
    double camDistance = 20.0;
    double lightYaw = 0.0;
    double lightPitch = 180.0;
    double lightDistance = 10.0;
    int repaints = 0;
};

// For gestures that move neither camera nor light: the angles and distances keep their defaults
// and no repaint is expected.
Outcome outcome(int mode, QVector<int> flags = {0, 0, 0, 0, 0, 0})
{
    Outcome result;
    result.mode = mode;
    result.flags = flags;
    return result;
}

// Leaves the mode idle and the flags clear, which fits gestures ending in a release or a wheel
// event. Rows that end in the middle of a drag wrap it in withState().
Outcome cameraMoved(double yaw, double pitch, double distance, int repaints)
{
    Outcome result;
    result.camYaw = yaw;
    result.camPitch = pitch;
    result.camDistance = distance;
    result.repaints = repaints;
    return result;
}

Outcome lightMoved(double yaw, double pitch, double distance, int repaints)
{
    Outcome result;
    result.lightYaw = yaw;
    result.lightPitch = pitch;
    result.lightDistance = distance;
    result.repaints = repaints;
    return result;
}

// Works on its own copy, so it can be laid over the result of cameraMoved() or lightMoved() in one
// expression.
Outcome withState(Outcome result, int mode, QVector<int> flags)
{
    result.mode = mode;
    result.flags = flags;
    return result;
}

const QVector<int> leftOnly{1, 0, 0, 0, 0, 0};
const QVector<int> middleOnly{0, 1, 0, 0, 0, 0};
const QVector<int> rightOnly{0, 0, 1, 0, 0, 0};

} // namespace

// The test data table stores its columns as QVariant, which needs these declarations. They
// specialise a Qt template and so have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Gesture)
Q_DECLARE_METATYPE(Outcome)

// The viewport's drag state machine, its pointer bookkeeping and its animation clock.
class tst_Input : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(). The shader pair must be on disk before the window is
    // built, since the window is given its name to load.
    void initTestCase()
    {
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(writeFlatShaderPair(dir, "flat", QColor(0, 128, 255)));
        // The viewport reports its program builds into a real window's compile pane.
        owner.reset(new Window("flat", "textures/none.png", "textures/none"));
        owner->glWidget->timer->stop();
    }

    // Called before each data row as well, so no angle, flag or pointer position leaks from one
    // row into the next.
    void init()
    {
        widget.reset(new CountingGLWidget(owner.get(), "flat", "textures/none.png", "textures/none",
                                          nullptr));
        // Ticks would add frames of their own to the counts.
        widget->timer->stop();
        // A size of 400 by 300 makes the fractions used in the rows land on whole pixels: 0.5
        // becomes x 200 and y 150.
        widget->resize(400, 300);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get(), deadline()));
        // The pixel positions in pointerIsRecordedNormalised() assume this size, so a window
        // system that imposed another one has to show up here.
        QCOMPARE(widget->size(), QSize(400, 300));
        // Lets paints still queued from showing and resizing happen now, before the count is
        // cleared; afterwards they would be taken for repaints of the gesture.
        QCoreApplication::processEvents();
        widget->frames = 0;
    }

    void cleanup() { widget.reset(); }

    void dragStateMachine_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<Outcome>("expected");

        const Qt::MouseButtons L = Qt::LeftButton;
        const Qt::MouseButtons R = Qt::RightButton;
        const Qt::MouseButtons LR = Qt::LeftButton | Qt::RightButton;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const Qt::KeyboardModifiers alt = Qt::AltModifier;

        // Left and right drags: a full width turns the yaw by 50, a full height the pitch by -50.
        QTest::newRow("left drag right by the full width turns the camera yaw by 50")
            << Gesture{press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L)}
            << withState(cameraMoved(50, 20, 20, 1), 1, leftOnly);
        // Step positions count y downwards but the viewport counts it upwards, so going from 1 to
        // 0 is a change of +1 and the pitch becomes 20 - 50 = -30.
        QTest::newRow("left drag up by the full height lowers the camera pitch by 50")
            << Gesture{press(Qt::LeftButton, 0.5, 1), move(0.5, 0, L)}
            << withState(cameraMoved(0, -30, 20, 1), 1, leftOnly);
        // Each move covers -0.5 in both directions as the viewport measures them. The yaw goes 0,
        // -25, -50 and the pitch 20, 45, 70, which shows that a move is measured from the previous
        // one and not from the press.
        QTest::newRow("left drag down and left, in two moves, repaints twice")
            << Gesture{press(Qt::LeftButton, 1, 0), move(0.5, 0.5, L), move(0, 1, L)}
            << withState(cameraMoved(-50, 70, 20, 2), 1, leftOnly);
        // The light starts at pitch 180, so a full height upwards gives 180 - 50 = 130. The camera
        // must stay at its defaults.
        QTest::newRow("right drag right and up turns the light")
            << Gesture{press(Qt::RightButton, 0, 1), move(1, 0, R)}
            << withState(lightMoved(50, 130, 10, 1), 3, rightOnly);
        // The last move returns across the full width with no button held. Had the drag survived
        // the release, the yaw would be back at 0 with two repaints.
        QTest::newRow("release ends a left drag and clears its flags")
            << Gesture{press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       move(0, 0.5, {})}
            << cameraMoved(50, 20, 20, 1);
        QTest::newRow("press and release without moving neither repaints nor turns")
            << Gesture{press(Qt::LeftButton, 0.2, 0.2), release(Qt::LeftButton)} << outcome(10);
        // Each press jumps back to x 0 without a repaint and without turning the camera back; just
        // the moves count, so the yaw is 8 * 50 = 400.
        QTest::newRow("angles are not wrapped: eight drags turn the yaw past 360")
            << Gesture{press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton),
                       press(Qt::LeftButton, 0, 0.5), move(1, 0.5, L), release(Qt::LeftButton)}
            << cameraMoved(400, 20, 20, 8);

        // Drags in the modes that move nothing.
        QTest::newRow("middle drag changes nothing")
            << Gesture{press(Qt::MiddleButton, 0, 0), move(1, 1, Qt::MiddleButton)}
            << outcome(2, middleOnly);
        QTest::newRow("shift left drag is mode 4 and changes nothing")
            << Gesture{press(Qt::LeftButton, 0, 0, L, shift), move(1, 1, L)}
            << outcome(4, {1, 0, 0, 1, 0, 0});
        QTest::newRow("shift middle drag is mode 5")
            << Gesture{press(Qt::MiddleButton, 0, 0, Qt::MiddleButton, shift), move(1, 1, Qt::MiddleButton)}
            << outcome(5, {0, 1, 0, 1, 0, 0});
        QTest::newRow("shift right drag is mode 6 and changes nothing")
            << Gesture{press(Qt::RightButton, 0, 0, R, shift), move(1, 1, R)}
            << outcome(6, {0, 0, 1, 1, 0, 0});
        QTest::newRow("control left drag is mode 7 and changes nothing")
            << Gesture{press(Qt::LeftButton, 0, 0, L, ctrl), move(1, 1, L)}
            << outcome(7, {1, 0, 0, 0, 1, 0});
        QTest::newRow("control middle drag is mode 8 and changes nothing")
            << Gesture{press(Qt::MiddleButton, 0, 0, Qt::MiddleButton, ctrl), move(1, 1, Qt::MiddleButton)}
            << outcome(8, {0, 1, 0, 0, 1, 0});
        QTest::newRow("control right drag is mode 9 and changes nothing")
            << Gesture{press(Qt::RightButton, 0, 0, R, ctrl), move(1, 1, R)}
            << outcome(9, {0, 0, 1, 0, 1, 0});
        // The flags record both the left button and alt, but no drag mode belongs to that pair and
        // the mode stays 10.
        QTest::newRow("alt left drag leaves the mode idle")
            << Gesture{press(Qt::LeftButton, 0, 0, L, alt), move(1, 1, L)}
            << outcome(10, {1, 0, 0, 0, 0, 1});
        // With two modifiers held neither flag is set, so the gesture acts like a plain left drag.
        QTest::newRow("shift and control together count as no modifier")
            << Gesture{press(Qt::LeftButton, 0, 0.5, L, shift | ctrl), move(1, 0.5, L)}
            << withState(cameraMoved(50, 20, 20, 1), 1, leftOnly);
        QTest::newRow("shift with alt counts as no modifier")
            << Gesture{press(Qt::RightButton, 0, 0.5, R, shift | alt), move(1, 0.5, R)}
            << withState(lightMoved(50, 180, 10, 1), 3, rightOnly);

        // Two buttons.
        QTest::newRow("two buttons pressed at once set no button flag")
            << Gesture{press(Qt::RightButton, 0, 0.5, LR), move(1, 0.5, LR)} << outcome(10);
        // The second press also reports two buttons, but it leaves the flag and the mode from the
        // first press in place.
        QTest::newRow("second button during a left drag goes on turning the camera")
            << Gesture{press(Qt::LeftButton, 0, 0.5), press(Qt::RightButton, 0, 0.5, LR), move(1, 0.5, LR)}
            << withState(cameraMoved(50, 20, 20, 1), 1, leftOnly);
        // Modifiers are taken anew at the second press while the left flag from the first one
        // stays, and together they give mode 4.
        QTest::newRow("shift at the second press turns a left drag into mode 4")
            << Gesture{press(Qt::LeftButton, 0, 0.5), press(Qt::RightButton, 0, 0.5, LR, shift),
                       move(1, 0.5, LR)}
            << outcome(4, {1, 0, 0, 1, 0, 0});
        QTest::newRow("control at the second press turns a right drag into mode 9")
            << Gesture{press(Qt::RightButton, 0, 0.5), press(Qt::LeftButton, 0, 0.5, LR, ctrl),
                       move(1, 0.5, LR)}
            << outcome(9, {0, 0, 1, 0, 1, 0});
        // Releasing the right button clears the left flag too. The left button is still reported
        // as held in the last move, but that does not restart the drag.
        QTest::newRow("releasing either button ends the drag for the other")
            << Gesture{press(Qt::LeftButton, 0, 0.5), press(Qt::RightButton, 0, 0.5, LR),
                       release(Qt::RightButton, L), move(1, 0.5, L)}
            << outcome(10);

        // The wheel: sign only, camera by 2.0, light by 2.0 the other way, drag ended afterwards.
        QTest::newRow("wheel away from the user moves the camera out")
            << Gesture{wheel(up())} << cameraMoved(0, 20, 22, 1);
        QTest::newRow("wheel toward the user moves the camera in")
            << Gesture{wheel(down())} << cameraMoved(0, 20, 18, 1);
        QTest::newRow("large delta still moves by 2")
            << Gesture{wheel(up(1200))} << cameraMoved(0, 20, 22, 1);
        QTest::newRow("smallest delta moves by 2")
            << Gesture{wheel(down(1))} << cameraMoved(0, 20, 18, 1);
        // The distance goes 20, 22, 20, 18, with one repaint for each event.
        QTest::newRow("horizontal wheel zooms like a vertical one")
            << Gesture{wheel(QPoint(120, 0)), wheel(QPoint(-120, 0)), wheel(QPoint(-120, 0))}
            << cameraMoved(0, 20, 18, 3);
        QTest::newRow("vertical delta decides when both are given")
            << Gesture{wheel(QPoint(120, -120))} << cameraMoved(0, 20, 18, 1);
        // Parentheses pick the constructor that repeats one step, here eleven times: 20 - 11 * 2 =
        // -2.
        QTest::newRow("the camera distance is not limited and goes below zero")
            << Gesture(11, wheel(down())) << cameraMoved(0, 20, -2, 11);
        // The light distance moves against the camera's direction: 10 - 2 = 8.
        QTest::newRow("control wheel away moves the light in")
            << Gesture{wheel(up(), ctrl)} << lightMoved(0, 180, 8, 1);
        QTest::newRow("control wheel toward moves the light out")
            << Gesture{wheel(down(), ctrl)} << lightMoved(0, 180, 12, 1);
        QTest::newRow("shift wheel does nothing") << Gesture{wheel(up(), shift)} << outcome(10);
        QTest::newRow("alt wheel without a drag does nothing") << Gesture{wheel(up(), alt)} << outcome(10);
        QTest::newRow("shift and control wheel moves the camera")
            << Gesture{wheel(up(), shift | ctrl)} << cameraMoved(0, 20, 22, 1);
        // The move after the wheel event would turn the yaw by 50 if the drag were still on; an
        // idle outcome shows that it ended.
        QTest::newRow("delta 0 does not repaint but ends the drag")
            << Gesture{press(Qt::LeftButton, 0, 0.5), wheel(QPoint(0, 0)), move(1, 0.5, L)} << outcome(10);
        QTest::newRow("wheel during a left drag zooms and ends the drag")
            << Gesture{press(Qt::LeftButton, 0, 0.5), wheel(up()), move(1, 0.5, L)}
            << cameraMoved(0, 20, 22, 1);
        // The same alt wheel does nothing when idle, so the state left by the middle press makes
        // the difference here.
        QTest::newRow("alt wheel during a middle drag moves the camera")
            << Gesture{press(Qt::MiddleButton, 0, 0.5), wheel(up(), alt)} << cameraMoved(0, 20, 22, 1);
        // The wheel event itself carries no modifier. The shift recorded at the press still
        // applies and keeps the camera where it was, and the drag ends all the same.
        QTest::newRow("plain wheel during a shift drag does nothing")
            << Gesture{press(Qt::LeftButton, 0, 0.5, L, shift), wheel(up())} << outcome(10);
        // Control recorded at the press sends the wheel to the light, as if control came with the
        // wheel event: 10 - 2 = 8.
        QTest::newRow("plain wheel during a control drag moves the light")
            << Gesture{press(Qt::LeftButton, 0, 0.5, L, ctrl), wheel(up())} << lightMoved(0, 180, 8, 1);
    }

    // Plays one gesture and then checks all the members, including those the row does not mention,
    // so a camera gesture that also touched the light would fail.
    void dragStateMachine()
    {
        QFETCH(Gesture, gesture);
        QFETCH(Outcome, expected);

        for (const Step& step : gesture)
            send(step);

        QCOMPARE(widget->mouseMode, expected.mode);
        // The order has to match the one given at Outcome::flags, since the two vectors are
        // compared position by position.
        const QVector<int> flags{widget->leftButton, widget->middleButton, widget->rightButton,
                                 widget->shiftKey,   widget->ctrlKey,      widget->altKey};
        QCOMPARE(flags, expected.flags);
        QCOMPARE(widget->camYaw, expected.camYaw);
        QCOMPARE(widget->camPitch, expected.camPitch);
        QCOMPARE(widget->camDistance, expected.camDistance);
        QCOMPARE(widget->lightYaw, expected.lightYaw);
        QCOMPARE(widget->lightPitch, expected.lightPitch);
        QCOMPARE(widget->lightDistance, expected.lightDistance);
        // Read without running the event loop first, so the frames counted are those drawn while
        // the events were being handled.
        QCOMPARE(widget->frames, expected.repaints);
    }

    // The pointer is kept as fractions of the viewport, y measured from the bottom edge.
    void pointerIsRecordedNormalised()
    {
        // The half pixel must survive: 100.5 / 400 is 0.25125. For y, (300 - 75) / 300 gives 0.75.
        QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(100.5, 75), QPointF(100.5, 75), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &pressEvent);
        QCOMPARE(widget->mouseX, 100.5 / 400);
        QCOMPARE(widget->mouseY, 0.75);
        // The previous position is still the starting value of 0, as this is the first event that
        // records the pointer.
        QCOMPARE(widget->lastMouseX, 0.0);
        QCOMPARE(widget->lastMouseY, 0.0);
        // A press marks the start of a drag only: the deltas are left as they were.
        QCOMPARE(widget->mouseDX, 0.0);
        QCOMPARE(widget->mouseDY, 0.0);

        QMouseEvent moveEvent(QEvent::MouseMove, QPointF(300, 150), QPointF(300, 150), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &moveEvent);
        // The move shifts the press position into the last position before storing its own, and
        // the deltas are the difference: 0.75 - 0.25125 = 0.49875 across and 0.5 - 0.75 = -0.25
        // up.
        QCOMPARE(widget->lastMouseX, 100.5 / 400);
        QCOMPARE(widget->lastMouseY, 0.75);
        QCOMPARE(widget->mouseX, 0.75);
        QCOMPARE(widget->mouseY, 0.5);
        QCOMPARE(widget->mouseDX, 0.75 - 100.5 / 400);
        QCOMPARE(widget->mouseDY, -0.25);

        QMouseEvent releaseEvent(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &releaseEvent);
        QCOMPARE(widget->mouseX, 0.75); // a release does not record the pointer

        // The y of 300 lies on the bottom edge and becomes 0. The deltas checked below are still
        // those of the earlier move, since neither the release nor this press changes them.
        QMouseEvent secondPress(QEvent::MouseButtonPress, QPointF(40, 300), QPointF(40, 300), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &secondPress);
        QCOMPARE(widget->mouseX, 0.1);
        QCOMPARE(widget->mouseY, 0.0);
        QCOMPARE(widget->mouseDX, 0.75 - 100.5 / 400);
        QCOMPARE(widget->mouseDY, -0.25);

        // The wheel takes its position in whole pixels.
        QWheelEvent wheelEvent(QPointF(200.75, 29.6), QPointF(200.75, 29.6), QPoint(), QPoint(0, 0),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The position rounds to (201, 30), which gives 0.5025 and 0.9. The deltas run from the
        // second press at (0.1, 0), so they are 0.4025 and 0.9. Unlike a press, a wheel event
        // updates the deltas even when its own delta is 0.
        QCoreApplication::sendEvent(widget.get(), &wheelEvent);
        QCOMPARE(widget->lastMouseX, 0.1);
        QCOMPARE(widget->mouseX, 201.0 / 400);
        QCOMPARE(widget->mouseY, (300.0 - 30.0) / 300);
        QCOMPARE(widget->mouseDX, 201.0 / 400 - 0.1);
        QCOMPARE(widget->mouseDY, (300.0 - 30.0) / 300);
    }

    // Moving the pointer over the viewport gives it the keyboard focus, even on an idle move.
    void moveTakesTheFocus()
    {
        // For a window, focusWidget() names the widget that setFocus() was last called on, so this
        // works even if the window system never activates the window.
        QCOMPARE(widget->focusWidget(), nullptr);
        // The middle button is reported held but was not pressed here, so no drag is on and the
        // move must not draw.
        QMouseEvent moveEvent(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::MiddleButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(widget.get(), &moveEvent);
        QCOMPARE(widget->focusWidget(), widget.get());
        QCOMPARE(widget->frames, 0);
    }

    void clockTicks_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<float>("expected");

        // The clock is rounded to a float after each addition. Those roundings add up, so ten
        // steps of 0.1 end one float step above 1.
        QTest::newRow("ten ticks from 0 give 1 + 2^-23") << 0.0f << 10 << float(1.0 + std::ldexp(1.0, -23));
        QTest::newRow("one tick from 0 gives 0.1 as a float") << 0.0f << 1 << 0.1f;
        // Floats from 2^19 lie 0.0625 apart. Adding 0.1 falls between 0.0625 and 0.125 and is
        // nearer to the latter.
        QTest::newRow("from 2^19 a tick adds 0.125") << 524288.0f << 1 << 524288.125f;
        // Here floats lie 0.125 apart: .75 + 0.1 rounds to .875, and .875 + 0.1 rounds up to the
        // next whole number.
        QTest::newRow("just below 2^21 a tick adds 0.125") << 2097151.75f << 2 << 2097152.0f;
        // From 2^21 the spacing is 0.25, so 0.1 is less than half a step and is rounded away.
        QTest::newRow("from 2^21 a tick changes nothing") << 2097152.0f << 3 << 2097152.0f;
    }

    // Each tick adds 0.1 in double precision to the float clock and draws a frame.
    void clockTicks()
    {
        QFETCH(float, start);
        QFETCH(int, ticks);
        QFETCH(float, expected);

        // Assigned directly because setTime() would draw a frame and upset the count.
        widget->time = start;
        for (int tick = 0; tick < ticks; ++tick)
            widget->updateTime();
        // Compare the bits: QCOMPARE on floats forgives the last places that matter here.
        QVERIFY2(std::memcmp(&widget->time, &expected, sizeof(float)) == 0,
                 qPrintable(QString::number(double(widget->time), 'g', 12)));
        // A frame is drawn for each tick even in the row where the clock's value no longer
        // changes.
        QCOMPARE(widget->frames, ticks);
    }

    // Paused, the clock's ticks neither advance "Time" nor draw; the mouse still does, and so does
    // setting the clock by hand. Resumed, the ticks go on from where it stood.
    void pausedClockNeitherTicksNorDraws()
    {
        widget->time = 3.0f;
        widget->toggleClock();
        QVERIFY(!widget->clockRunning());
        // Proves that the timer really fired. Without it, a timer that stayed silent would pass
        // the two checks that follow.
        QSignalSpy ticks(widget->timer, &QTimer::timeout);
        widget->timer->start();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 10, deadline());
        widget->timer->stop();
        QCOMPARE(widget->time, 3.0f);
        QCOMPARE(widget->frames, 0);

        // One frame for the single move; press and release draw nothing.
        for (const Step& step : Gesture{press(Qt::LeftButton, 0, 0.5), move(0.5, 0.5, Qt::LeftButton), release(Qt::LeftButton)})
            send(step);
        QCOMPARE(widget->frames, 1);
        widget->setTime(7.5f);
        QCOMPARE(widget->frames, 2);
        QCOMPARE(widget->time, 7.5f);

        // Resuming draws nothing by itself: the count goes from 2 to 3 through the one tick that
        // follows.
        widget->toggleClock();
        QVERIFY(widget->clockRunning());
        widget->updateTime();
        QCOMPARE(widget->time, 7.6f);
        QCOMPARE(widget->frames, 3);
    }

    void timerDrivesTheClock()
    {
        QCOMPARE(widget->timer->interval(), 100);
        QVERIFY(!widget->timer->isSingleShot());
        // As a child of the widget the timer is destroyed together with it.
        QCOMPARE(widget->timer->parent(), widget.get());
        widget->timer->start();
        // Three ticks are enough to reach 0.3. More may run while the macro polls, which is why
        // the frame count is checked as a lower bound.
        QTRY_VERIFY_WITH_TIMEOUT(widget->time >= 0.3f, deadline());
        QVERIFY(widget->frames >= 3);
    }

    void sizeHints()
    {
        // The widget is 400 by 300 at this point, so the hints must not follow its current size.
        QCOMPARE(widget->sizeHint(), QSize(640, 480));
        QCOMPARE(widget->minimumSizeHint(), QSize(50, 50));
    }

    // resizeGL sets the viewport to the new size: a frame's clear covers all of the widget.
    void resizeSetsTheViewport()
    {
        widget->resize(200, 120);
        // The window system may apply a resize later, so the new size is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(widget->size(), QSize(200, 120), deadline());
        // glGetIntegerv() reads the context that is current, and the owner window has a viewport
        // of its own.
        widget->makeCurrent();
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        QCOMPARE(QVector<GLint>(viewport, viewport + 4), (QVector<GLint>{0, 0, 200, 120}));
    }

private:
    // Delivers the event directly to the widget and returns after it has been handled. Positions
    // are scaled by the current size, and the event can live on the stack because sendEvent() does
    // not take it over.
    void send(const Step& step)
    {
        const QPointF position(step.x * widget->width(), step.y * widget->height());
        switch (step.type) {
        case Step::Press: {
            QMouseEvent event(QEvent::MouseButtonPress, position, position, step.button, step.buttons, step.modifiers);
            QCoreApplication::sendEvent(widget.get(), &event);
            break;
        }
        case Step::Move: {
            QMouseEvent event(QEvent::MouseMove, position, position, Qt::NoButton, step.buttons, step.modifiers);
            QCoreApplication::sendEvent(widget.get(), &event);
            break;
        }
        case Step::Release: {
            QMouseEvent event(QEvent::MouseButtonRelease, position, position, step.button, step.buttons,
                              step.modifiers);
            QCoreApplication::sendEvent(widget.get(), &event);
            break;
        }
        case Step::Wheel: {
            // Leaves the pixel delta empty, so the step's angleDelta is the sole source of
            // movement, and reports no button held even in the middle of a drag.
            QWheelEvent event(position, QPointF(widget->mapToGlobal(position.toPoint())), QPoint(), step.angleDelta,
                              Qt::NoButton, step.modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(widget.get(), &event);
            break;
        }
        }
    }

    // Members are destroyed in reverse order: the viewport, then the window whose pointer it was
    // given, then the directory with their shader files.
    WorkDir dir;
    std::unique_ptr<Window> owner;
    std::unique_ptr<CountingGLWidget> widget;
};

QTEST_MAIN(tst_Input)
#include "tst_input.moc"
