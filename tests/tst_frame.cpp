#include "glwidget.h"
#include "mainwindow.h"
#include "noglsl.h"
#include "testsupport.h"

#include <QMatrix4x4>
#include <QProcess>
#include <QTextEdit>
#include <QVector3D>
#include <QVector4D>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {

const QRgb background = qRgb(51, 51, 51); // the clear colour 0.2 grey
const QRgb white = qRgb(255, 255, 255);
const QRgb red = qRgb(255, 0, 0);

// Half-height of the near plane for a 45 degree field of view, as the GL is given it.
const double nearHalfHeight = 0.0414213575422763824462890625;

const QByteArray redShader = flatFragmentShader(QColor(255, 0, 0));

// A viewport of a chosen size over a fixture directory holding the shader pair "probe", a solid
// 2D texture and a solid cube map. The window only lends its compile output pane and is never
// shown; both timers are stopped so that only the test decides when a frame is drawn.
class Viewport
{
public:
    explicit Viewport(const QByteArray& fragmentShader, const QSize& size = QSize(640, 480),
                      const QColor& texture2DColour = Qt::red, const QColor& cubeMapColour = Qt::green)
    {
        written = dir.isValid() && dir.write("shaders/probe.vs", passThroughVertexShader())
            && dir.write("shaders/probe.fs", fragmentShader)
            && dir.save("textures/flat.png", solidImage(4, 4, texture2DColour))
            && writeSolidCubeMap(dir, "flat", cubeMapColour);
        window = std::make_unique<Window>("probe", "textures/flat.png", "textures/flat");
        window->glWidget->timer->stop();
        view = std::make_unique<GLWidget>(window.get(), "probe", "textures/flat.png", "textures/flat",
                                          nullptr);
        view->timer->stop();
        view->resize(size);
        view->show();
        exposed = QTest::qWaitForWindowExposed(view.get(), deadline());
    }

    bool isShown() const { return written && exposed; }
    bool isReady() const { return isShown() && paneText(window->compileOutput).contains(linkOK); }

    // Replaces the shader pair "probe" and builds the program from it.
    bool rebuild(const QByteArray& vertexShader, const QByteArray& fragmentShader)
    {
        const bool saved = dir.write("shaders/probe.vs", vertexShader) && dir.write("shaders/probe.fs", fragmentShader);
        view->reloadShader();
        return saved;
    }
    QString log() const { return window->compileOutput->toPlainText(); }

    QImage frame() { return redrawnFrame(view.get()); }

    // Resizes the viewport and draws a frame at the new size. The driver takes the new window size
    // up asynchronously; until it has, the frame read back is black, not even the clear colour.
    QImage frameAt(const QSize& size)
    {
        view->resize(size);
        const QRgb black = qRgb(0, 0, 0);
        QImage image;
        const bool drawn = QTest::qWaitFor([&] {
            image = frame();
            return image.size() == size && image.pixel(1, 1) != black
                && image.pixel(1, size.height() - 2) != black && image.pixel(size.width() - 2, size.height() - 2) != black;
        }, deadline());
        return drawn ? image : QImage();
    }

    WorkDir dir; // first: it is the working directory while the rest is made
    std::unique_ptr<Window> window;
    std::unique_ptr<GLWidget> view;

private:
    bool written = false;
    bool exposed = false;
};

// The frame's matrices, built independently of the viewport's code.
QMatrix4x4 projectionFor(const QSize& size)
{
    const float w = float(double(size.width()) / double(size.height()) * nearHalfHeight);
    QMatrix4x4 m;
    m.frustum(-w, w, float(-nearHalfHeight), float(nearHalfHeight), 0.1f, 1000.0f);
    return m;
}

QMatrix4x4 cameraOf(const GLWidget& view)
{
    QMatrix4x4 m;
    m.translate(0.0f, 0.0f, float(-view.camDistance));
    m.rotate(float(view.camPitch), 1.0f, 0.0f, 0.0f);
    m.rotate(float(view.camYaw), 0.0f, 1.0f, 0.0f);
    return m;
}

QMatrix4x4 lightFrameOf(const GLWidget& view)
{
    QMatrix4x4 m;
    m.rotate(float(view.lightYaw), 0.0f, 1.0f, 0.0f);
    m.rotate(float(view.lightPitch), 1.0f, 0.0f, 0.0f);
    m.translate(0.0f, 0.0f, float(-view.lightDistance));
    return m;
}

QPointF windowPointOf(const GLWidget& view, const QVector3D& world)
{
    const QVector3D ndc = (projectionFor(view.size()) * cameraOf(view)).map(world);
    return QPointF((ndc.x() + 1.0) / 2.0 * view.width(), (1.0 - ndc.y()) / 2.0 * view.height());
}

// The pixel of a grabbed frame (top row first) in which a world point is drawn.
QPoint pixelOf(const GLWidget& view, const QVector3D& world)
{
    const QPointF p = windowPointOf(view, world);
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

// Screen rectangle covered by the cube (edges -5 to 5), from its eight corners.
QRect cubeBoundsOf(const GLWidget& view)
{
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (int corner = 0; corner < 8; ++corner) {
        const QVector3D world(corner & 1 ? 5 : -5, corner & 2 ? 5 : -5, corner & 4 ? 5 : -5);
        const QPointF p = windowPointOf(view, world);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRect(QPoint(int(std::lround(left)), int(std::lround(top))),
                 QPoint(int(std::lround(right)) - 1, int(std::lround(bottom)) - 1));
}

// Smallest rectangle holding every pixel of the area that passes the test; null when none does.
QRect boundsWhere(const QImage& image, const std::function<bool(QRgb)>& test, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

int countWhere(const QImage& image, const std::function<bool(QRgb)>& test, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

bool isBackground(QRgb pixel)
{
    return closeTo(pixel, background);
}

bool isRed(QRgb pixel)
{
    return closeTo(pixel, red, 8);
}

// The box around the help hint: baseline 10 pixels above the bottom, text from x = 10.
QRect hintBox(const QSize& size)
{
    return QRect(0, size.height() - 40, 200, 40);
}

// What is wrong with the place of the hint in a frame, or nothing. Its pixels are those that are
// not the background, or those that a given test picks where the object reaches the hint's box.
QString hintPlacementFault(const QImage& frame,
                           const std::function<bool(QRgb)>& isText = [](QRgb pixel) { return !isBackground(pixel); })
{
    const QSize size = frame.size();
    const QRect text = boundsWhere(frame, isText, hintBox(size));
    if (text.isNull())
        return "no hint drawn";
    const QString report = QString("hint %1x%2 at %3,%4").arg(text.width()).arg(text.height()).arg(text.x()).arg(text.y());
    // Baseline 10 pixels above the bottom edge; only descenders go below it.
    const bool placed = std::abs(text.left() - 10) <= 2 && text.bottom() >= size.height() - 11
        && text.bottom() <= size.height() - 5 && text.top() >= size.height() - 30 && text.height() >= 6
        && text.width() >= 60;
    return placed ? QString() : report;
}

QMatrix4x4 glMatrix(GLenum which)
{
    GLfloat values[16];
    glGetFloatv(which, values);
    return QMatrix4x4(values).transposed(); // the GL gives columns first
}

bool fuzzyEqual(const QMatrix4x4& actual, const QMatrix4x4& expected, float tolerance = 1e-4f)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (std::abs(actual(row, column) - expected(row, column)) > tolerance)
                return false;
        }
    }
    return true;
}

QByteArray matrixText(const QMatrix4x4& m)
{
    QByteArray text;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            text += QByteArray::number(m(row, column), 'g', 6) + ' ';
        text += "; ";
    }
    return text;
}

GLint integerState(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Reads a state of texture unit 0 or 1 and leaves the active unit as it was.
template <typename Query>
auto onTextureUnit(GLenum unit, Query query)
{
    const GLint active = integerState(GL_ACTIVE_TEXTURE);
    glActiveTexture(unit);
    const auto value = query();
    glActiveTexture(GLenum(active));
    return value;
}

const char* const childVariable = "GLSLPAD_FRAME_NO_PROGRAM_CHILD";

} // namespace

class tst_Frame : public QObject
{
    Q_OBJECT

private slots:
    void objectShowsInTheCentre_data()
    {
        QTest::addColumn<int>("object");
        QTest::addColumn<double>("distance");
        QTest::addColumn<QVector3D>("inside");
        QTest::addColumn<QVector3D>("outside");
        QTest::newRow("cube at the initial camera") << 1 << 20.0 << QVector3D(0, 0, 0) << QVector3D(0, 7, 0);
        QTest::newRow("sphere at a close camera") << 2 << 8.0 << QVector3D(0, 0, 0) << QVector3D(1.4f, 0, 0);
        QTest::newRow("teapot at a close camera") << 0 << 8.0 << QVector3D(0, 0, 0) << QVector3D(-3.6f, 0.2f, 0);
    }

    void objectShowsInTheCentre()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(int, object);
        QFETCH(double, distance);
        QFETCH(QVector3D, inside);
        QFETCH(QVector3D, outside);
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.view->objectIndex = object;
        viewport.view->camDistance = distance;
        const QImage frame = viewport.frame();

        const QPoint centre = pixelOf(*viewport.view, inside);
        const QRect centreBlock(centre - QPoint(2, 2), QSize(5, 5));
        QCOMPARE(countWhere(frame, isRed, centreBlock), 25);
        const QRgb beside = frame.pixel(pixelOf(*viewport.view, outside));
        QVERIFY2(isBackground(beside), qPrintable(colourName(beside)));
        for (const QPoint corner : {QPoint(1, 1), QPoint(frame.width() - 2, 1)})
            QVERIFY2(isBackground(frame.pixel(corner)), qPrintable(colourName(frame.pixel(corner))));
    }

    void noObjectLeavesOnlyMarkerAndHint()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.view->objectIndex = 3;
        const QImage frame = viewport.frame();

        const QPoint marker = pixelOf(*viewport.view, QVector3D(0, 0, 9));
        const QRect markerBox(marker - QPoint(7, 7), QSize(15, 15));
        const QRect hint = hintBox(frame.size());
        const auto isWhite = [](QRgb pixel) { return closeTo(pixel, white); };
        QVERIFY(countWhere(frame, isWhite, markerBox) >= 64);
        QVERIFY(countWhere(frame, isWhite, markerBox) <= 144);
        QVERIFY(countWhere(frame, [](QRgb pixel) { return !isBackground(pixel); }, hint) > 0);
        const auto isStray = [](QRgb pixel) { return !isBackground(pixel); };
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QPoint p(x, y);
                if (!markerBox.contains(p) && !hint.contains(p) && isStray(frame.pixel(p)))
                    QFAIL(qPrintable(QString("stray pixel %1 at %2, %3").arg(colourName(frame.pixel(p))).arg(x).arg(y)));
            }
        }
    }

    void wireframeLeavesFaceMiddlesOpen_data()
    {
        QTest::addColumn<bool>("wireframe");
        QTest::newRow("filled") << false;
        QTest::newRow("wireframe") << true;
    }

    void wireframeLeavesFaceMiddlesOpen()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(bool, wireframe);
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.view->wireframe = wireframe;
        const QImage frame = viewport.frame();

        for (const QVector3D faceMiddle : {QVector3D(0, 0, 5), QVector3D(0, 5, 0)}) {
            const QRgb pixel = frame.pixel(pixelOf(*viewport.view, faceMiddle));
            QVERIFY2(wireframe ? isBackground(pixel) : isRed(pixel), qPrintable(colourName(pixel)));
        }
        const int redPixels = countWhere(frame, isRed, frame.rect());
        const QRect cube = cubeBoundsOf(*viewport.view);
        if (wireframe) {
            QVERIFY2(redPixels > 500 && redPixels < cube.width() * cube.height() / 10,
                     qPrintable(QString::number(redPixels)));
            // The outline still spans the cube's outline.
            QVERIFY(std::abs(boundsWhere(frame, isRed).width() - cube.width()) <= 2);
        } else {
            QVERIFY(redPixels > cube.width() * cube.height() / 2);
        }
    }

    void markerStandsAtTheLight_data()
    {
        QTest::addColumn<int>("object");
        QTest::addColumn<double>("camYaw");
        QTest::addColumn<double>("lightYaw");
        QTest::addColumn<double>("lightPitch");
        QTest::addColumn<double>("lightDistance");
        QTest::addColumn<QVector3D>("light");
        QTest::addColumn<bool>("visible");
        QTest::newRow("initial light in front of the cube") << 1 << 0.0 << 0.0 << 180.0 << 10.0 << QVector3D(0, 0, 9) << true;
        QTest::newRow("camera yawed, light in front") << 1 << 45.0 << 0.0 << 180.0 << 10.0 << QVector3D(0, 0, 9) << true;
        QTest::newRow("light turned above the cube") << 1 << 0.0 << 90.0 << 90.0 << 7.0 << QVector3D(0, 6, 0) << true;
        QTest::newRow("light behind the cube is hidden") << 1 << 0.0 << 0.0 << 0.0 << 10.0 << QVector3D(0, 0, -9) << false;
        QTest::newRow("light behind, no object") << 3 << 0.0 << 0.0 << 0.0 << 10.0 << QVector3D(0, 0, -9) << true;
    }

    void markerStandsAtTheLight()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(int, object);
        QFETCH(double, camYaw);
        QFETCH(double, lightYaw);
        QFETCH(double, lightPitch);
        QFETCH(double, lightDistance);
        QFETCH(QVector3D, light);
        QFETCH(bool, visible);
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        GLWidget& view = *viewport.view;
        view.objectIndex = object;
        view.camYaw = camYaw;
        view.lightYaw = lightYaw;
        view.lightPitch = lightPitch;
        view.lightDistance = lightDistance;
        const QImage frame = viewport.frame();

        const QPoint marker = pixelOf(view, light);
        QVERIFY(frame.rect().adjusted(8, 8, -8, -8).contains(marker));
        const QRect core(marker - QPoint(2, 2), QSize(5, 5));
        const auto isWhite = [](QRgb pixel) { return closeTo(pixel, white); };
        QCOMPARE(countWhere(frame, isWhite, core), visible ? 25 : 0);
        // One point of 10 pixels: nothing white a little further out.
        for (const QPoint offset : {QPoint(8, 0), QPoint(-8, 0), QPoint(0, 8), QPoint(0, -8)})
            QVERIFY(!isWhite(frame.pixel(marker + offset)));
    }

    void timeChangesBetweenTicks()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        Viewport viewport("uniform float Time;\n"
                          "void main() { gl_FragColor = vec4(fract(Time), 0.0, 0.0, 1.0); }\n");
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        GLWidget& view = *viewport.view;
        view.time = 0.6f;
        int previousRed = -1;
        for (int tick = 0; tick < 6; ++tick) { // runs over a whole second: 0.7 to 1.2
            view.updateTime();
            const QImage frame = view.grabFrameBuffer();
            const int centreRed = qRed(frame.pixel(frame.width() / 2, frame.height() / 2));
            const double fraction = double(view.time) - std::floor(double(view.time));
            QVERIFY2(std::abs(centreRed - int(std::lround(fraction * 255))) <= 2,
                     qPrintable(QString("time %1, red %2").arg(double(view.time)).arg(centreRed)));
            QVERIFY(centreRed != previousRed);
            previousRed = centreRed;
        }
    }

    void resizeChangesTheAspect_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("square") << QSize(400, 400);
        QTest::newRow("twice as wide") << QSize(800, 400);
        QTest::newRow("taller") << QSize(500, 450);
    }

    void resizeChangesTheAspect()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(QSize, size);
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.frame(); // one frame at the first size
        const QImage frame = viewport.frameAt(size);
        QCOMPARE(frame.size(), size);

        const QRect drawn = boundsWhere(frame, isRed);
        const QRect expected = cubeBoundsOf(*viewport.view);
        const QString report = QString("drawn %1x%2 at %3,%4, expected %5x%6 at %7,%8")
                                   .arg(drawn.width()).arg(drawn.height()).arg(drawn.x()).arg(drawn.y())
                                   .arg(expected.width()).arg(expected.height()).arg(expected.x()).arg(expected.y());
        QVERIFY2(std::abs(drawn.left() - expected.left()) <= 2 && std::abs(drawn.right() - expected.right()) <= 2
                     && std::abs(drawn.top() - expected.top()) <= 2 && std::abs(drawn.bottom() - expected.bottom()) <= 2,
                 qPrintable(report));
    }

    void hintFollowsTheBottomEdge_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("640 x 480") << QSize(640, 480);
        QTest::newRow("lower") << QSize(400, 300);
        QTest::newRow("higher") << QSize(400, 700);
    }

    void hintFollowsTheBottomEdge()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(QSize, size);
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.view->objectIndex = 3;
        viewport.frame();
        const QImage frame = viewport.frameAt(size);
        QCOMPARE(frame.size(), size);

        const QString fault = hintPlacementFault(frame);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void sceneLooksTheSameAfterTheTeapot_data()
    {
        QTest::addColumn<int>("object");
        QTest::newRow("cube") << 1;
        QTest::newRow("sphere") << 2;
    }

    // The teapot's shine does not carry over: a program reading the material sees the GL's
    // defaults on the cube and the sphere whatever was drawn before.
    void sceneLooksTheSameAfterTheTeapot()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(int, object);
        const QByteArray showsMaterial = "void main()\n{\n    gl_FragColor = vec4(gl_FrontMaterial.specular.rg,\n"
                                         "        gl_FrontMaterial.shininess / 128.0, 1.0);\n}\n";
        Viewport viewport(showsMaterial);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.view->objectIndex = object;
        viewport.view->camDistance = 8.0;
        const QImage before = viewport.frame();
        const QRgb centre = centreOf(before);
        QVERIFY2(closeTo(centre, qRgb(0, 0, 0)), qPrintable(colourName(centre)));

        viewport.view->objectIndex = 0;
        const QRgb teapot = centreOf(viewport.frame());
        QVERIFY2(closeTo(teapot, qRgb(255, 250, 30)), qPrintable(colourName(teapot)));
        viewport.view->objectIndex = object;
        QCOMPARE(viewport.frame(), before);
    }

    // Every pixel of the hint is a blend of white and the background: grey, never the teapot's
    // gold, which is the colour current when the teapot has been drawn.
    void hintIsWhiteOverTheTeapot()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        viewport.view->objectIndex = 0;
        viewport.view->camDistance = 60.0; // the object stays far from the hint
        const QImage frame = viewport.frame();
        const QRect hint = hintBox(frame.size());
        const auto coloured = [](QRgb pixel) {
            return std::abs(qRed(pixel) - qBlue(pixel)) > 3 || std::abs(qGreen(pixel) - qBlue(pixel)) > 3;
        };
        QCOMPARE(countWhere(frame, coloured, hint), 0);
        QVERIFY(countWhere(frame, [](QRgb pixel) { return closeTo(pixel, white, 8); }, hint) > 0);
    }

    void frustumFollowsTheViewport_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("halfWidth");
        QTest::newRow("640 x 480") << QSize(640, 480) << 0.0552284754812717437744140625;
        QTest::newRow("square") << QSize(480, 480) << nearHalfHeight;
    }

    void frustumFollowsTheViewport()
    {
        QFETCH(QSize, size);
        QFETCH(double, halfWidth);
        QCOMPARE(double(frustumHalfHeight), nearHalfHeight); // exactly, in single precision

        Viewport viewport(redShader, size);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        QCOMPARE(viewport.view->size(), size);
        viewport.view->updateGL();
        const QMatrix4x4 p = glMatrix(GL_PROJECTION_MATRIX);
        // glFrustum(-w, w, -h, h, n, f): diagonal n / w and n / h, the rest from n and f only.
        const double w = 0.1 / double(p(0, 0));
        const double h = 0.1 / double(p(1, 1));
        QVERIFY2(std::abs(w - halfWidth) <= 4e-7 * halfWidth, qPrintable(QString::number(w, 'g', 12)));
        QVERIFY2(std::abs(h - nearHalfHeight) <= 4e-7 * nearHalfHeight, qPrintable(QString::number(h, 'g', 12)));
        QCOMPARE(p(0, 2), 0.0f);
        QCOMPARE(p(1, 2), 0.0f);
        QVERIFY(qFuzzyCompare(p(2, 2), float(-1000.1 / 999.9)));
        QVERIFY(qFuzzyCompare(p(2, 3), float(-200.0 / 999.9)));
        QCOMPARE(p(3, 2), -1.0f);
        QCOMPARE(p(3, 3), 0.0f);
    }

    void frameLeavesItsState_data()
    {
        QTest::addColumn<int>("object");
        QTest::addColumn<bool>("wireframe");
        QTest::newRow("teapot") << 0 << false;
        QTest::newRow("cube") << 1 << false;
        QTest::newRow("sphere") << 2 << false;
        QTest::newRow("no object") << 3 << false;
        QTest::newRow("cube in wireframe") << 1 << true;
    }

    void frameLeavesItsState()
    {
        QFETCH(int, object);
        QFETCH(bool, wireframe);
        Viewport viewport(redShader);
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        GLWidget& view = *viewport.view;
        view.objectIndex = object;
        view.wireframe = wireframe;
        view.camYaw = 30.0;
        view.camPitch = 25.0;
        view.lightYaw = 40.0;
        view.lightPitch = 150.0;
        view.lightDistance = 12.0;

        // Errors raised in one frame may only surface in later ones: draw many.
        for (int frame = 0; frame < 25; ++frame) {
            view.updateGL();
            const GLenum error = glGetError();
            QVERIFY2(error == GL_NO_ERROR, qPrintable(QString("frame %1: GL error 0x%2").arg(frame).arg(error, 0, 16)));
        }

        QCOMPARE(integerState(GL_CURRENT_PROGRAM), 0);
        QCOMPARE(integerState(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
        QCOMPARE(integerState(GL_MATRIX_MODE), GL_MODELVIEW);
        GLint polygonMode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        QCOMPARE(polygonMode[0], wireframe ? GL_LINE : GL_FILL);
        QCOMPARE(polygonMode[1], wireframe ? GL_LINE : GL_FILL);

        QVERIFY(onTextureUnit(GL_TEXTURE0, [] { return glIsEnabled(GL_TEXTURE_CUBE_MAP); }));
        QCOMPARE(GLuint(onTextureUnit(GL_TEXTURE0, [] { return integerState(GL_TEXTURE_BINDING_CUBE_MAP); })),
                 view.cubeTexture);
        QVERIFY(glIsEnabled(GL_TEXTURE_2D));
        QCOMPARE(GLuint(integerState(GL_TEXTURE_BINDING_2D)), view.texture2D);
        QVERIFY(view.cubeTexture != 0 && view.texture2D != 0);

        QMatrix4x4 cubeMapTurn;
        cubeMapTurn.rotate(70.0f, 0.0f, 1.0f, 0.0f);
        cubeMapTurn.rotate(175.0f, 1.0f, 0.0f, 0.0f);
        const QMatrix4x4 unit0 = onTextureUnit(GL_TEXTURE0, [] { return glMatrix(GL_TEXTURE_MATRIX); });
        QVERIFY2(fuzzyEqual(unit0, cubeMapTurn), matrixText(unit0).constData());
        const QMatrix4x4 unit1 = glMatrix(GL_TEXTURE_MATRIX);
        QVERIFY2(unit1.isIdentity(), matrixText(unit1).constData());
        const QMatrix4x4 modelView = glMatrix(GL_MODELVIEW_MATRIX);
        QVERIFY2(fuzzyEqual(modelView, cameraOf(view)), matrixText(modelView).constData());
        QVERIFY(fuzzyEqual(glMatrix(GL_PROJECTION_MATRIX), projectionFor(view.size()), 1e-3f));

        QVERIFY(glIsEnabled(GL_LIGHTING));
        QVERIFY(!glIsEnabled(GL_LIGHT0));
        GLfloat pointSize = 0;
        glGetFloatv(GL_POINT_SIZE, &pointSize);
        QCOMPARE(pointSize, 10.0f);

        GLfloat diffuse[4];
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        QCOMPARE(QVector4D(diffuse[0], diffuse[1], diffuse[2], diffuse[3]), QVector4D(0.7f, 0.3f, 0.3f, 1.0f));
        // The GL keeps the position in eye coordinates: the light frame's (0, 0, 1) seen by the camera.
        GLfloat position[4];
        glGetLightfv(GL_LIGHT0, GL_POSITION, position);
        const QVector3D eyeLight = (cameraOf(view) * lightFrameOf(view)).map(QVector3D(0, 0, 1));
        QVERIFY2((QVector3D(position[0], position[1], position[2]) - eyeLight).length() < 1e-4f,
                 qPrintable(QString("%1 %2 %3").arg(position[0]).arg(position[1]).arg(position[2])));
        QCOMPARE(position[3], 1.0f);
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
    }

    void cubeFacesCarryTheirNormalsAndTexCoords_data()
    {
        QTest::addColumn<double>("camYaw");
        QTest::addColumn<double>("camPitch");
        QTest::addColumn<QVector3D>("normal");
        // Texture coordinates at the corners in the order up-left, up-right, down-right, down-left
        // of the face as the camera sees it.
        QTest::addColumn<QVector<QPoint>>("corners");
        QTest::newRow("+z") << 0.0 << 0.0 << QVector3D(0, 0, 1)
                            << QVector<QPoint>{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        QTest::newRow("-z") << 180.0 << 0.0 << QVector3D(0, 0, -1)
                            << QVector<QPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        QTest::newRow("+x") << -90.0 << 0.0 << QVector3D(1, 0, 0)
                            << QVector<QPoint>{{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        QTest::newRow("-x") << 90.0 << 0.0 << QVector3D(-1, 0, 0)
                            << QVector<QPoint>{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        QTest::newRow("+y") << 0.0 << 90.0 << QVector3D(0, 1, 0)
                            << QVector<QPoint>{{1, 0}, {1, 1}, {0, 1}, {0, 0}};
        QTest::newRow("-y") << 0.0 << -90.0 << QVector3D(0, -1, 0)
                            << QVector<QPoint>{{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    }

    void cubeFacesCarryTheirNormalsAndTexCoords()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        QFETCH(double, camYaw);
        QFETCH(double, camPitch);
        QFETCH(QVector3D, normal);
        QFETCH(QVector<QPoint>, corners);
        // Red and green show the texture coordinates; blue the z of the normal as the eye sees it,
        // full only where the face in front is drawn with its own outward normal.
        Viewport viewport(redShader);
        QVERIFY(viewport.rebuild("void main()\n"
                                 "{\n"
                                 "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                 "    gl_FrontColor = vec4(0.0, 0.0, normalize(gl_NormalMatrix * gl_Normal).z, 1.0);\n"
                                 "    gl_Position = ftransform();\n"
                                 "}\n",
                                 "void main() { gl_FragColor = vec4(gl_TexCoord[0].st, gl_Color.b, 1.0); }\n"));
        QVERIFY2(viewport.isReady(), qPrintable(viewport.log()));
        GLWidget& view = *viewport.view;
        view.camYaw = camYaw;
        view.camPitch = camPitch;
        view.lightDistance = 1001.0; // the marker out of sight
        const QImage frame = viewport.frame();

        const QPoint middle = pixelOf(view, normal * 5.0f);
        QVERIFY2(closeTo(frame.pixel(middle), qRgb(128, 128, 255), 4), qPrintable(colourName(frame.pixel(middle))));

        // Points 80 % of the way from the middle to each corner of the face on screen.
        const QMatrix4x4 toEye = cameraOf(view);
        const QVector3D faceMiddle = toEye.map(normal * 5.0f);
        const QVector3D steps[] = {{-4, 4, 0}, {4, 4, 0}, {4, -4, 0}, {-4, -4, 0}};
        for (int corner = 0; corner < 4; ++corner) {
            const QVector3D world = toEye.inverted().map(faceMiddle + steps[corner]);
            const QRgb pixel = frame.pixel(pixelOf(view, world));
            const QPoint st = corners[corner];
            const QRgb expected = qRgb(st.x() ? 230 : 25, st.y() ? 230 : 25, 255);
            QVERIFY2(closeTo(pixel, expected, 4),
                     qPrintable(QString("corner %1: %2").arg(corner).arg(colourName(pixel))));
        }
    }

    // With no shader program at all the object is still drawn, by the fixed-function pipeline.
    // The capability overrides act when a context is made, so the frames run in a child process.
    void drawsWithoutAProgram()
    {
        GLSLPAD_SKIP_UNLESS_MESA("the MESA_GL_VERSION_OVERRIDE and MESA_EXTENSION_OVERRIDE variables");
        if (glcompat::toolkitDrawsWithGlsl)
            QSKIP("the toolkit draws the window with GLSL: without it the program does not start "
                  "(capabilities, programWithoutCapability)");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childVariable, "1");
        child.setProcessEnvironment(withoutGlsl(environment));
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(deadline(120000)));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        for (const char* object : {"cube", "sphere", "teapot"}) {
            QVERIFY2(output.contains(QByteArray("PASS   : tst_FixedFunction::frames(") + object + ")"),
                     output.constData());
        }
    }
};

// The frames of drawsWithoutAProgram, run in its child process on a context without GLSL.
class tst_FixedFunction : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<int>("object");
        QTest::addColumn<double>("distance");
        QTest::addColumn<QVector3D>("inside");
        QTest::addColumn<QRgb>("expected");
        // Lighting is on with no light enabled: only the global ambient 0.2 of the white current
        // colour, times the blue cube map on unit 0 and the white 2D texture on unit 1.
        QTest::newRow("cube") << 1 << 20.0 << QVector3D(0, 0, 0) << qRgb(0, 0, 51);
        QTest::newRow("sphere") << 2 << 8.0 << QVector3D(0, 0, 0) << qRgb(0, 0, 51);
        // The teapot's own colour has little blue: 0.2 * 0.178823 of full.
        QTest::newRow("teapot") << 0 << 8.0 << QVector3D(0, 0, 0) << qRgb(0, 0, 9);
    }

    void frames()
    {
        QFETCH(int, object);
        QFETCH(double, distance);
        QFETCH(QVector3D, inside);
        QFETCH(QRgb, expected);
        Viewport viewport(redShader, QSize(640, 480), Qt::white, Qt::blue);
        QVERIFY(viewport.isShown());
        QVERIFY(viewport.view->program == nullptr);
        GLWidget& view = *viewport.view;
        view.objectIndex = object;
        view.camDistance = distance;
        // Several frames, as the state carries over.
        QImage frame;
        for (int n = 0; n < 12; ++n)
            frame = viewport.frame();
        QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
        const QRgb pixel = frame.pixel(pixelOf(view, inside));
        QVERIFY2(closeTo(pixel, expected), qPrintable(colourName(pixel)));
        QVERIFY2(isBackground(frame.pixel(1, 1)), qPrintable(colourName(frame.pixel(1, 1))));
        QCOMPARE(integerState(GL_CURRENT_PROGRAM), 0);
        // The toolkit's text drawing needs GLSL: the hint is drawn without it, in the same place.
        // The dark blue object reaches into its box; the text is far lighter.
        const QString hintFault = hintPlacementFault(frame, [](QRgb pixel) { return qGray(pixel) > 128; });
        QVERIFY2(hintFault.isEmpty(), qPrintable(hintFault));
    }
};

// QTEST_MAIN, with the child's tests in the child process.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(childVariable)) {
        tst_FixedFunction child;
        return QTest::qExec(&child, argc, argv);
    }
    tst_Frame test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_frame.moc"
