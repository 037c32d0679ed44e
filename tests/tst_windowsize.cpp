#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QGroupBox>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace testsupport;

// The window's size and the share of its parts as the shader edition area comes and goes, on a
// screen of ordinary pixels and on one scaled by two (run in a child of this program, since the
// scale is read when the application starts).
class tst_WindowSize : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showingAndHidingTheDock_data();
    void showingAndHidingTheDock();
    void extraHeightGoesToTheViewport();

private:
    bool runsAtScale(const QString& scale);
    void runAtScaleInChild(const QString& scale);
    bool dockLaidOut(bool shown) const;

    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<ShownWindow> window;
};

void tst_WindowSize::init()
{
    dir = std::make_unique<WorkDir>();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFlatShaderPair(*dir, "flat", Qt::red));
}

void tst_WindowSize::cleanup()
{
    window.reset();
    dir.reset();
}

bool tst_WindowSize::runsAtScale(const QString& scale)
{
    const QString here = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
    return here == scale;
}

// This program again, running only the current row with the scale set.
void tst_WindowSize::runAtScaleInChild(const QString& scale)
{
    QTemporaryDir logDir;
    QVERIFY(logDir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", scale);
    QProcess child;
    child.setProcessEnvironment(environment);
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    child.start(QCoreApplication::applicationFilePath(),
                {function + ':' + row, "-o", logDir.filePath("child.txt") + ",txt"});
    QVERIFY(child.waitForFinished(deadline(120000)));
    QFile log(logDir.filePath("child.txt"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray report = log.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, report.constData());
    QVERIFY2(report.contains("PASS   : tst_WindowSize::" + function.toLatin1()), report.constData());
}

bool tst_WindowSize::dockLaidOut(bool shown) const
{
    QWidget* central = window->centralWidget();
    QDockWidget* dock = window->shaderDock;
    return QTest::qWaitFor([&] {
        if (!shown)
            return !dock->isVisible() && central->width() == window->width();
        return dock->isVisible() && central->geometry().right() < dock->geometry().left();
    }, deadline());
}

void tst_WindowSize::showingAndHidingTheDock_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("start"); // how big the window is when the dock is asked for
    QTest::addColumn<QSize>("enlarged"); // the size a user chose, on a screen of 1600 x 1200 pixels

    for (const char* scale : {"1", "2"}) {
        const QString prefix = QString("scale %1, ").arg(scale);
        const QSize enlarged = QString(scale) == "1" ? QSize(1550, 1100) : QSize(790, 590);
        QTest::newRow(qPrintable(prefix + "at its hint")) << QString(scale) << "hint" << QSize();
        QTest::newRow(qPrintable(prefix + "maximised")) << QString(scale) << "maximised" << QSize();
        QTest::newRow(qPrintable(prefix + "enlarged by hand")) << QString(scale) << "enlarged" << enlarged;
        QTest::newRow(qPrintable(prefix + "with room for the dock")) << QString(scale) << "room" << QSize();
    }
}

// Two Ctrl+T: the dock is placed beside the viewport, all of the window on the screen, and then
// removed. A window narrower than its hint and the dock grows towards that width as far as the
// screen allows, and never shrinks; one that is wide enough keeps its size, and the dock takes
// its width from the viewport. Removed, the dock gives its width back to the viewport, and the
// window keeps the size it had.
void tst_WindowSize::showingAndHidingTheDock()
{
    QFETCH(QString, scale);
    QFETCH(QString, start);
    QFETCH(QSize, enlarged);
    if (!runsAtScale(scale)) {
        runAtScaleInChild(scale);
        return;
    }

    window = std::make_unique<ShownWindow>("flat");
    QVERIFY(window->isShown());
    const QRect available = window->screen()->availableGeometry();
    const QSize hint = window->sizeHint();
    if (start == "maximised") {
        // With no window manager to do it, the window takes the screen's area itself.
        window->setGeometry(available);
        window->showMaximized();
    } else if (start == "enlarged") {
        window->resize(enlarged);
    } else if (start == "room") {
        window->resize(std::min(hint.width() + 600, available.width()), hint.height());
    }
    QVERIFY(QTest::qWaitFor([&] { return window->centralWidget()->width() == window->width(); }, deadline()));
    QCOMPARE(window->isMaximized(), start == "maximised");
    const QSize before = window->size();
    const int viewportBefore = window->glWidget->width();

    window->toggleShaderEdition();
    QVERIFY(dockLaidOut(true));
    const QSize shown = window->size();
    const int wanted = std::min(hint.width() + 400, available.width());
    QCOMPARE(shown, QSize(std::max(before.width(), wanted), before.height()));
    const bool grows = shown != before;
    QVERIFY2(available.contains(window->frameGeometry()),
             qPrintable(QString("%1 x %2 at %3, %4").arg(shown.width()).arg(shown.height())
                            .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())));
    const QRect dock(window->shaderDock->mapToGlobal(QPoint(0, 0)), window->shaderDock->size());
    QVERIFY(available.contains(dock));
    if (!grows)
        QVERIFY(window->glWidget->width() < viewportBefore - 300);

    window->toggleShaderEdition();
    QVERIFY(dockLaidOut(false));
    QCOMPARE(window->size(), shown);
    if (!grows)
        QCOMPARE(window->glWidget->width(), viewportBefore);
}

void tst_WindowSize::extraHeightGoesToTheViewport()
{
    window = std::make_unique<ShownWindow>("flat");
    QVERIFY(window->isShown());
    QGroupBox* parameters = window->centralWidget()->findChild<QGroupBox*>();
    QVERIFY(parameters && parameters->title() == "Parameters");
    const int boxHeight = parameters->height();
    const int viewportHeight = window->glWidget->height();
    QWidget* central = window->centralWidget();
    const int centralHeight = central->height();

    window->resize(window->width(), window->height() + 300);
    QVERIFY(QTest::qWaitFor([&] { return central->height() == centralHeight + 300; }, deadline()));
    QCOMPARE(window->glWidget->height(), viewportHeight + 300);
    QCOMPARE(parameters->height(), boxHeight);
}

QTEST_MAIN(tst_WindowSize)
#include "tst_windowsize.moc"
