#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

const QRgb background = qRgb(51, 51, 51); // the clear colour 0.2 grey
const QColor crateColour(200, 100, 20);
const QColor skyColour(30, 60, 150);
// The textured stage shows red and green of the 2D texture and blue of the cube map.
const QRgb sceneColour = qRgb(200, 100, 150);

// What the X server shows of the viewport, taken from its top-level window: the frames presented,
// not the GL's buffers.
QImage presentedPixels(QWidget* viewport)
{
    QWidget* window = viewport->window();
    const QPoint origin = viewport->mapTo(window, QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(window->winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Takes what the viewport's first frame presented, before anything else can draw. The animation
// timer is stopped, so that frame is the first.
class FirstFrameCatcher : public QObject
{
public:
    explicit FirstFrameCatcher(GLWidget* viewport)
    {
        glcompat::whenFramePresented(viewport, this, [this, viewport] {
            if (!presented.isNull())
                return;
            sizeAtPaint = viewport->size();
            presented = presentedPixels(viewport);
        });
    }

    QImage presented;
    QSize sizeAtPaint;
};

int pixelsDiffering(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += closeTo(a.pixel(x, y), b.pixel(x, y), 2) ? 0 : 1;
    }
    return count;
}

} // namespace

class tst_FirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void firstPresentedFrameHoldsTheScene_data()
    {
        QTest::addColumn<QSize>("windowSize"); // empty: the window's own start-up size
        QTest::newRow("start-up size") << QSize();
        QTest::newRow("resized before it is shown") << QSize(900, 760);
    }

    // The default start-up names, in a folder whose pair shows both textures flat: the very first
    // frame the viewport presents fills the whole viewport, background, cube and all, and is the
    // same picture as a frame drawn afterwards.
    void firstPresentedFrameHoldsTheScene()
    {
        GLSLPAD_SKIP_UNLESS_MESA("the buffers are sized from the native window when first made current");
        QFETCH(QSize, windowSize);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(dir.write("shaders/phong.vs", passThroughVertexShader()));
        QVERIFY(dir.write("shaders/phong.fs", texturedFragmentShader()));
        QVERIFY(dir.save("textures/crate.png", solidImage(8, 8, crateColour)));
        QVERIFY(writeSolidCubeMap(dir, "uffizi", skyColour));

        const StartupNames names;
        Window window(names.shader, names.tex2D, names.cubePrefix);
        GLWidget* viewport = window.glWidget;
        viewport->timer->stop();
        FirstFrameCatcher catcher(viewport);
        if (windowSize.isValid()) {
            window.resize(windowSize);
            window.show();
        } else {
            showAtStartupSize(window);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!catcher.presented.isNull(), deadline());

        const QImage first = catcher.presented;
        QCOMPARE(first.size(), catcher.sizeAtPaint);
        QVERIFY2(first.width() > 200 && first.height() > 200, "the viewport is laid out at a real size");
        QVERIFY2(closeTo(centreOf(first), sceneColour), qPrintable(colourName(centreOf(first))));
        const QPoint corners[] = {{1, 1}, {first.width() - 2, 1}, {1, first.height() - 2},
                                  {first.width() - 2, first.height() - 2}};
        for (const QPoint& corner : corners) {
            QVERIFY2(closeTo(first.pixel(corner), background),
                     qPrintable(QString("corner %1,%2 is %3").arg(corner.x()).arg(corner.y()).arg(colourName(first.pixel(corner)))));
        }

        viewport->updateGL();
        const QImage later = presentedPixels(viewport);
        QCOMPARE(later.size(), first.size());
        QCOMPARE(pixelsDiffering(first, later), 0);
    }
};

QTEST_MAIN(tst_FirstFrame)
#include "tst_firstframe.moc"
