#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QTextEdit>
#include <QtTest>

using namespace testsupport;

// The whole window starts on a flat shader and draws its cube in the centre of a real frame.
class tst_Smoke : public QObject
{
    Q_OBJECT

private slots:
    void cubeIsDrawnThroughTheProgram()
    {
        GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(writeFlatShaderPair(dir, "flat", QColor(255, 0, 0)));
        ShownWindow window("flat", "textures/none.png");
        QVERIFY(window.isShown());
        const QImage frame = redrawnFrame(window.glWidget);
        const QRgb centre = centreOf(frame);
        QVERIFY2(closeTo(centre, qRgb(255, 0, 0)), qPrintable(colourName(centre)));
        QVERIFY(closeTo(frame.pixel(2, 2), qRgb(51, 51, 51)));
        QVERIFY(paneText(window.compileOutput).contains(linkOK));
    }
};

QTEST_MAIN(tst_Smoke)
#include "tst_smoke.moc"
