#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDockWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <cstdio>

using namespace testsupport;

namespace {

// The pair NAME showing both textures, the green 2D texture NAME and the blue cube map NAMEsky.
bool writeAssetsNamed(const QByteArray& name)
{
    if (!writeByteNamedFile("shaders/" + name + ".vs", passThroughVertexShader())
        || !writeByteNamedFile("shaders/" + name + ".fs", texturedFragmentShader())
        || !writeByteNamedFile("textures/" + name + ".png", encoded(solidImage(4, 4, Qt::green), "PNG")))
        return false;
    for (const CubeFace& face : cubeFaces) {
        if (!writeByteNamedFile("textures/" + name + "sky" + face.suffix + ".png", encoded(solidImage(4, 4, Qt::blue), "PNG")))
            return false;
    }
    return true;
}



const QRgb greenAndBlue = qRgb(0, 255, 255); // both textures of the row's name
const QRgb redAndBlack = qRgb(255, 0, 0);    // the fixture's textures "red" and "night"

} // namespace

// Names are bytes, shown one byte per character: assets whose names hold UTF-8, bytes that are
// no text, spaces or a leading dash are listed, read at start-up, chosen and edited like others.
class tst_AssetNames : public QObject
{
    Q_OBJECT

private slots:
    void nameWorksEverywhere_data();
    void nameWorksEverywhere();
};

void tst_AssetNames::nameWorksEverywhere_data()
{
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9");
    QTest::newRow("UTF-8 throughout") << QByteArray("gr\xc3\xbcn");
    QTest::newRow("not UTF-8") << QByteArray("t\xe9x");
    QTest::newRow("bytes that are no text in any locale") << QByteArray("\xff\xfe");
    QTest::newRow("spaces") << QByteArray("with space");
    QTest::newRow("a leading dash") << QByteArray("-dash");
}

void tst_AssetNames::nameWorksEverywhere()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QByteArray, name);
    const QString listed = QString::fromLatin1(name);
    const QString listedSky = QString::fromLatin1(name + "sky");

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "flat", Qt::red));
    QVERIFY(dir.save("textures/red.png", solidImage(4, 4, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "night", Qt::black));
    QVERIFY(writeAssetsNamed(name));

    ModalWatcher boxes;
    const QByteArray tex2D = "textures/" + name + ".png";
    const QByteArray cube = "textures/" + name + "sky";
    ShownWindow window(name.constData(), tex2D.constData(), cube.constData());
    QVERIFY(window.isShown());

    // The listing.
    QCOMPARE(sortedTexts(window.shaderNames), sorted({"flat", listed}));
    QCOMPARE(sortedTexts(window.tex2DNames), sorted({"red", listed}));
    QCOMPARE(sortedTexts(window.cubeTexNames), sorted({"night", listedSky}));

    // Start-up: the pane, the texture levels, the frame.
    QVERIFY2(panePattern(paneOf({fragmentOK, vertexOK, linkOK})).match(paneText(window.compileOutput)).hasMatch(),
             qPrintable(paneText(window.compileOutput)));
    QVERIFY2(closeTo(centrePixel(window.glWidget), greenAndBlue), qPrintable(colourName(centrePixel(window.glWidget))));
    window.glWidget->makeCurrent();
    QCOMPARE(QColor(texture2DLevel(window.glWidget).pixel(0, 0)), QColor(Qt::green));
    for (const CubeFace& face : cubeFaces)
        QCOMPARE(QColor(cubeFaceLevel(window.glWidget, face.target).pixel(0, 0)), QColor(Qt::blue));
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));

    // The editor reads the start-up pair's file.
    window.toggleShaderEdition();
    QVERIFY(window.shaderDock->isVisible() && waitForDockLayout(window));
    QTest::mouseClick(window.vertButton, Qt::LeftButton);
    QCOMPARE(window.shaderEdit->toPlainText(), QString::fromLatin1(passThroughVertexShader()));

    // Other assets chosen, then the row's again by their listed names: a shader choice loads both
    // stages into the editor.
    window.changeShaderHandle("flat");
    window.changeTex2DHandle("red");
    window.changeTexCubeHandle("night");
    const QRgb others = centrePixel(window.glWidget);
    QVERIFY2(closeTo(others, redAndBlack), qPrintable(colourName(others)));
    window.changeTex2DHandle(listed);
    window.changeTexCubeHandle(listedSky);
    window.changeShaderHandle(listed); // last: a texture choice empties the editor
    QVERIFY2(paneText(window.compileOutput).contains(linkOK), qPrintable(paneText(window.compileOutput)));
    QVERIFY2(closeTo(centrePixel(window.glWidget), greenAndBlue), qPrintable(colourName(centrePixel(window.glWidget))));
    QCOMPARE(window.shaderEdit->toPlainText(), QString::fromLatin1(texturedFragmentShader()));
    QCOMPARE(window.shaderEdit->vertexSource, QString::fromLatin1(passThroughVertexShader()));
    QVERIFY(boxes.seen.isEmpty());
}

QTEST_MAIN(tst_AssetNames)
#include "tst_assetnames.moc"
