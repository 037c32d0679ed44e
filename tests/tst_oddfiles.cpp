#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testpng.h"
#include "testsupport.h"

#include <QImageReader>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <array>
#include <sys/resource.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QStringList paneParagraphs(const Window& window)
{
    return paneText(window.compileOutput).split('\n');
}

QByteArray paddedShader(const QByteArray& shader, qint64 size)
{
    // Comment lines of 64 bytes, then one shorter line to reach the size exactly.
    QByteArray text = shader;
    const QByteArray line = "//" + QByteArray(61, 'x') + "\n";
    text.reserve(int(size));
    while (text.size() + line.size() <= size)
        text += line;
    if (text.size() < size)
        text += "//" + QByteArray(int(size - text.size() - 3), 'y') + "\n";
    return text.left(int(size));
}

// The pair "big", its fragment stage the given bytes.
bool writeBigPair(const WorkDir& dir, const QByteArray& fragment)
{
    return dir.isValid() && writeFlatShaderPair(dir, "big", Qt::green) && dir.write("shaders/big.fs", fragment);
}

} // namespace

// Files in the asset folders that are not what their names say: pipes, devices, huge files.
class tst_OddFiles : public QObject
{
    Q_OBJECT

private slots:
    void oversizedImageIsNotDecoded_data();
    void oversizedImageIsNotDecoded();
    void shaderFileAtTheSizeLimitIsRead();
    void shaderFileOverTheSizeLimitIsRefused();
};

void tst_OddFiles::oversizedImageIsNotDecoded_data()
{
    QTest::addColumn<QByteArray>("tex2D");
    QTest::addColumn<QByteArray>("cubePrefix");
    QTest::newRow("2D texture") << QByteArray("textures/huge.png") << QByteArray("textures/sky");
    QTest::newRow("cube face") << QByteArray("textures/crate.png") << QByteArray("textures/huge");
}

// Decoded, the picture would take 400 MB: it must be judged by its header alone. The process's
// peak memory tells, so this test runs first.
void tst_OddFiles::oversizedImageIsNotDecoded()
{
    QFETCH(QByteArray, tex2D);
    QFETCH(QByteArray, cubePrefix);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/textured.vs", passThroughVertexShader()));
    QVERIFY(dir.write("shaders/textured.fs", texturedFragmentShader()));
    QVERIFY(dir.save("textures/crate.png", solidImage(4, 4, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::blue));
    const QByteArray huge = blackPng(20000, 20000);
    QVERIFY(dir.write("textures/huge.png", huge));
    for (const Catalogue::CubeFace& face : Catalogue::cubeFaces)
        QVERIFY(dir.write("textures/huge" + QByteArray(face.suffix) + ".png", huge));
    {
        QImageReader reader("textures/huge.png");
        QCOMPARE(reader.size(), QSize(20000, 20000)); // the fixture is what it claims
    }

    // The first window of the process raises the peak by itself, with the toolkit's and the
    // driver's start-up (about 100 MB on Debian 13, more under the sanitizers): one with small
    // textures comes first, so that only the textures' loading is measured.
    {
        ShownWindow first("textured", "textures/crate.png", "textures/sky");
        QVERIFY(first.isShown());
    }
    // Start-up loads the textures, and a choice loads them again.
    const qint64 peakBefore = peakResidentKiB();
    ShownWindow window("textured", tex2D.constData(), cubePrefix.constData());
    QVERIFY(window.isShown());
    window.glWidget->initShaderAndTextures();
    const qint64 growth = peakResidentKiB() - peakBefore;

    // One of the textures is empty and reads black; the other keeps its colour.
    const QRgb expected = tex2D.contains("huge") ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
    QVERIFY(closeTo(centrePixel(window.glWidget), expected));
    QVERIFY2(growth < 100 * 1024, qPrintable(QString("peak grew by %1 KiB").arg(growth)));
}

const qint64 shaderSizeLimit = qint64(16) * 1024 * 1024;

// The pane and the editor read a file of up to 16 MiB.
void tst_OddFiles::shaderFileAtTheSizeLimitIsRead()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    const QByteArray fragment = paddedShader(flatFragmentShader(Qt::green), shaderSizeLimit);
    QCOMPARE(qint64(fragment.size()), shaderSizeLimit);
    QVERIFY(writeBigPair(dir, fragment));

    ModalWatcher boxes;
    ShownWindow window("big", "textures/none.png", "textures/none");
    QVERIFY(window.isShown());
    const QStringList pane = paneParagraphs(window);
    QVERIFY2(pane.size() > 4, qPrintable(pane.join('\n')));
    QCOMPARE(pane.at(2), fragmentOK);
    QCOMPARE(pane.at(3), vertexOK);
    QVERIFY(closeTo(centrePixel(window.glWidget), qRgb(0, 255, 0)));

    window.loadShaderFile("big.fs", 2);
    QVERIFY(boxes.seen.isEmpty());
    QCOMPARE(window.shaderEdit->toPlainText().toLatin1(), fragment);
}

// A larger one is refused with its size, in the pane and in the editor's box alike.
void tst_OddFiles::shaderFileOverTheSizeLimitIsRefused()
{
    WorkDir dir;
    QVERIFY(writeBigPair(dir, paddedShader(flatFragmentShader(Qt::green), shaderSizeLimit + 1)));

    ModalWatcher boxes;
    ShownWindow window("big", "textures/none.png", "textures/none");
    QVERIFY(window.isShown());
    const QStringList pane = paneParagraphs(window);
    QVERIFY2(pane.size() > 5, qPrintable(pane.join('\n')));
    QCOMPARE(pane.at(2), fragmentFailed);
    const QString log = pane.at(3);
    for (const char* part : {"shaders/big.fs", "too large", "16.0 MiB", "16777217 bytes"})
        QVERIFY2(log.contains(QLatin1String(part)), qPrintable(log));
    QCOMPARE(pane.at(4), vertexOK);

    window.loadShaderFile("big.fs", 2);
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.seen.first().title, QString("Log warning"));
    QCOMPARE(boxes.seen.first().text, log);
    QCOMPARE(window.shaderEdit->toPlainText(), QString());
}

QTEST_MAIN(tst_OddFiles)
#include "tst_oddfiles.moc"
