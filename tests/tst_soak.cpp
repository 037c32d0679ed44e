#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include "glcompat.h"
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <unistd.h>

using namespace testsupport;

namespace {

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Names a GL object can have here: the driver hands out small numbers, and reuses freed ones.
constexpr GLuint nameRange = 65536;

int liveObjects(GLboolean (*isObject)(GLuint))
{
    int live = 0;
    for (GLuint name = 1; name < nameRange; ++name)
        live += isObject(name) ? 1 : 0;
    return live;
}

GLboolean isTexture(GLuint name) { return glIsTexture(name); }
GLboolean isProgram(GLuint name) { return glIsProgram(name); }
GLboolean isShader(GLuint name) { return glIsShader(name); }

struct LiveCounts {
    int textures = 0;
    int programs = 0;
    int shaders = 0;
};

LiveCounts countLive(GLWidget* viewport)
{
    viewport->makeCurrent();
    return {liveObjects(isTexture), liveObjects(isProgram), liveObjects(isShader)};
}

// The window grows for the dock, and the X server resizes the viewport's window after the layout:
// until the driver has the new size, a frame reads back black, not even the clear colour.
bool dockIsInPlace(Window& window)
{
    const QRect dock = window.shaderDock->geometry();
    if (!window.shaderDock->isVisible() || window.centralWidget()->geometry().right() >= dock.left())
        return false;
    const QImage frame = redrawnFrame(window.glWidget);
    const QRgb black = qRgb(0, 0, 0);
    const int right = frame.width() - 2;
    const int bottom = frame.height() - 2;
    return frame.pixel(1, 1) != black && frame.pixel(right, 1) != black && frame.pixel(right, bottom) != black;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpDrawsEachObjectAndQuits();
    void longRunKeepsResourcesFlat();
};

// llvmpipe's rasterizer threads hold memory of their own, which grows in steps of tens of MB when
// they happen to take more of the work: at random rounds on a busy machine, more often on Qt 6,
// where a second context composes the window. Rasterizing on the drawing thread leaves the
// resident figures to what the program and the toolkit keep. Read when the first context is made.
void tst_Soak::initTestCase()
{
    qputenv("LP_NUM_THREADS", "0");
}

// What main does, then one frame of each object and Q; also the program scripts/valgrind-check runs.
void tst_Soak::startUpDrawsEachObjectAndQuits()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "flat", QColor(255, 0, 0)));
    QVERIFY(dir.save("textures/crate.png", solidImage(8, 8, Qt::white)));
    QVERIFY(writeSolidCubeMap(dir, "uffizi", Qt::white));

    Window window("flat", "textures/crate.png", "textures/uffizi");
    showAtStartupSize(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window, deadline()));

    // Cube, sphere, teapot: C redraws at once.
    for (int object : {1, 2, 0}) {
        if (object != 1)
            QTest::keyClick(window.glWidget, Qt::Key_C);
        QCOMPARE(window.glWidget->objectIndex, object);
        const int red = pixelsCloseTo(redrawnFrame(window.glWidget), qRgb(255, 0, 0), 8);
        QVERIFY2(red > 50, qPrintable(QString("object %1: %2 red pixels").arg(object).arg(red)));
    }

    QTimer::singleShot(0, window.glWidget, [&window] { QTest::keyClick(window.glWidget, Qt::Key_Q); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!window.isVisible());
}

// Thousands of frames over the three objects and wireframe, hundreds of selections and validates
// of edited text, in rounds. Afterwards the GL holds what one selection needs, no GL error is
// pending, and resident memory has stopped growing; the figures are printed.
void tst_Soak::longRunKeepsResourcesFlat()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "alpha", QColor(255, 0, 0)));
    QVERIFY(writeFlatShaderPair(dir, "beta", QColor(0, 255, 0)));
    QVERIFY(dir.save("textures/crate.png", solidImage(64, 64, Qt::white)));
    QVERIFY(dir.save("textures/wood.png", solidImage(32, 32, Qt::gray)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::white, 32));
    QVERIFY(writeSolidCubeMap(dir, "sea", Qt::blue, 16));

    // Each selection after an edit asks before the edited text goes; the soak lets it go.
    ModalWatcher boxes(QMessageBox::Discard);
    ShownWindow window("alpha", "textures/crate.png", "textures/sky"); // the soak draws its own frames
    QVERIFY(window.isShown());
    window.toggleShaderEdition();
    QVERIFY(QTest::qWaitFor([&window] { return dockIsInPlace(window); }, deadline()));
    QPushButton* validate = buttonNamed(window, "Validate shader");
    QVERIFY(validate);
    GLWidget* viewport = window.glWidget;

    const char* const textures2D[] = {"crate", "wood"};
    const char* const cubeMaps[] = {"sky", "sea"};
    const char* const shaders[] = {"alpha", "beta"};
    int selections = 0;
    int validates = 0;
    int frames = 0;
    auto select = [&](int i) {
        switch (i % 3) {
        case 0: window.changeTex2DHandle(textures2D[i % 2]); break;
        case 1: window.changeTexCubeHandle(cubeMaps[i % 2]); break;
        default: window.changeShaderHandle(shaders[i % 2]); break;
        }
        ++selections;
    };
    // The edited fragment text paints a colour of its own; the frame must show it.
    auto validateEdited = [&](int i) -> QString {
        window.fragButton->click(); // does nothing when the fragment stage is shown already
        const QColor colour(0, 0, 55 + (i * 20) % 200);
        window.shaderEdit->setPlainText(QString::fromLatin1(flatFragmentShader(colour)));
        validate->click();
        ++validates;
        viewport->objectIndex = 1; // a filled cube covers the centre
        viewport->wireframe = false;
        ++frames;
        const QRgb centre = centrePixel(viewport);
        return closeTo(centre, colour.rgb(), 4) ? QString()
                                                : QColor(centre).name() + " for " + colour.name();
    };
    auto frame = [&](int i) {
        if (i % 10 == 0)
            QTest::keyClick(viewport, Qt::Key_C);
        else if (i % 25 == 0)
            QTest::keyClick(viewport, Qt::Key_W);
        else
            viewport->updateGL();
        ++frames;
    };

    // Warm-up: every kind of change once, so the toolkit's own GL objects (the hint's glyphs and
    // programs) exist; then the state that one selection leaves.
    for (int i = 0; i < 6; ++i)
        select(i);
    for (int i = 0; i < 30; ++i)
        frame(i);
    const QString firstValidate = validateEdited(0);
    QVERIFY2(firstValidate.isEmpty(), qPrintable(firstValidate));
    const LiveCounts baseline = countLive(viewport);
    QVERIFY(glIsTexture(viewport->texture2D) && glIsTexture(viewport->cubeTexture));
    QVERIFY(glIsProgram(viewport->program->programId()));

    const int rounds = 10;
    const int framesPerRound = 300;
    const int selectionsPerRound = 30;
    const int validatesPerRound = 20;
    QVector<qint64> resident;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < framesPerRound; ++i)
            frame(i);
        for (int i = 0; i < selectionsPerRound; ++i) {
            select(round + i);
            viewport->updateGL();
            ++frames;
        }
        for (int i = 0; i < validatesPerRound; ++i) {
            const QString wrong = validateEdited(i);
            if (!wrong.isEmpty())
                QFAIL(qPrintable(QString("round %1, validate %2: frame shows %3").arg(round).arg(i).arg(wrong)));
        }
        viewport->makeCurrent();
        const GLenum error = glGetError();
        QVERIFY2(error == GL_NO_ERROR, qPrintable(QString("round %1: GL error 0x%2").arg(round).arg(error, 0, 16)));
        resident << residentBytes();
    }
    const qint64 elapsed = clock.elapsed();

    // The last step validated a good text, so the program has both stages attached.
    const LiveCounts after = countLive(viewport);
    QStringList figures;
    for (qint64 bytes : resident)
        figures << QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
    qInfo("soak: %d frames, %d selections, %d validates in %lld ms", frames, selections, validates, elapsed);
    qInfo("soak: live textures %d -> %d, programs %d -> %d, shaders %d -> %d", baseline.textures,
          after.textures, baseline.programs, after.programs, baseline.shaders, after.shaders);
    qInfo("soak: resident MB after each round: %s", qPrintable(figures.join(' ')));

    QCOMPARE(after.textures, baseline.textures);
    QCOMPARE(after.programs, baseline.programs);
    QCOMPARE(after.shaders, baseline.shaders);
    QVERIFY(glIsTexture(viewport->texture2D) && glIsTexture(viewport->cubeTexture));
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));

    // The second half of the run must not grow: the first rounds fill the driver's and the
    // toolkit's caches. The sanitizer's quarantine holds freed blocks back, so under it the
    // figures are only printed.
    const qint64 growth = resident.last() - resident[rounds / 2 - 1];
    qInfo("soak: growth over the second half %.2f MB", double(growth) / (1024.0 * 1024.0));
    if (!underAddressSanitizer)
        QVERIFY2(growth < 2 * 1024 * 1024, qPrintable(figures.join(' ')));
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
