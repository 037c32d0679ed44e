/*
 * Drives Ctrl+E through the file dialog and checks the picture file that results. Each test fills
 * a WorkDir with the source gallery, opens a window there, and lets saveWithCtrlE answer the
 * dialog while the key press is still blocked inside it. The written file is then read back from
 * disk: its first bytes, its size, and in the main test its pixels, against a frame grabbed from
 * the same window before the save. The last test saves into a folder that does not exist and
 * expects a warning box, with the pane left unchanged.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "modelchoice.h"
#include "testpixels.h"
#include "testsupport.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

using namespace testsupport;

namespace {

// Answers the save dialog that Ctrl+E opens with a typed name, and records what it offered.
struct SaveDialogAnswer {
    QString offeredFile; // the path the dialog held when it opened
    QString offeredDirectory;
    bool opened = false;
    bool refused = false; // the dialog stayed open after the name was confirmed
};

// The key press does not return while the dialog runs, so the answer has to come from a timer that
// fires in the dialog's own event loop. The first tick that finds a file dialog records its state
// and confirms the name; a later tick that still finds one cancels it. Another modal widget, such
// as a message box, fails the cast and is left alone.
SaveDialogAnswer saveWithCtrlE(Window& window, const QString& typed)
{
    SaveDialogAnswer answer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (answer.opened) {
            // Still open after its answer: the test fails rather than hangs.
            answer.refused = true;
            dialog->reject();
            return;
        }
        answer.opened = true;
        answer.offeredFile = dialog->selectedFiles().value(0);
        answer.offeredDirectory = dialog->directory().absolutePath();
        // The name put in the name field and confirmed with Return. Typed key by key, it would
        // open the field's completion list, which takes the Return for itself.
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!edit)
            return dialog->reject();
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    poll.start(20);
    QTest::keyClick(window.glWidget, Qt::Key_E, Qt::ControlModifier); // returns once the dialog closed
    // Callers test opened alone, so a dialog that had to be cancelled counts as not opened.
    if (answer.refused)
        answer.opened = false;
    return answer;
}

// Gives fewer bytes for a shorter file and none for one that cannot be opened, so the comparison
// with a signature fails in both cases.
QByteArray fileStart(const QString& path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray jpegSignature("\xff\xd8\xff", 3);

} // namespace

// "Save picture..." (Ctrl+E): the viewport's frame, without the hint, in a file the user names.
class tst_Picture : public QObject
{
    Q_OBJECT

private slots:
    void savesTheViewportFrame_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<float>("time");
        QTest::addColumn<QString>("offeredName");
        QTest::newRow("cube") << "cube" << 0.0f << "phong-cube.png";
        QTest::newRow("sphere") << "sphere" << 0.0f << "phong-sphere.png";
        QTest::newRow("teapot") << "teapot" << 0.0f << "phong-teapot.png";
        QTest::newRow("model") << "knot.obj" << 0.0f << "phong-knot.png";
        QTest::newRow("wobble pair at 2.5 s") << "cube" << 2.5f << "wobble-cube.png";
    }

    void savesTheViewportFrame()
    {
        QFETCH(QString, object);
        QFETCH(float, time);
        QFETCH(QString, offeredName);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        // The pair comes from the offered name: "wobble-cube.png" up to the first '-' gives
        // "wobble".
        const QByteArray pair = offeredName.section('-', 0, 0).toLatin1();
        ShownWindow window(pair.constData(), "textures/crate.png", "textures/uffizi",
                           ShownWindow::Show::Active);
        QVERIFY(window.isShown());
        QVERIFY(window.objectChoice->choose(object));
        QTRY_COMPARE_WITH_TIMEOUT(window.objectChoice->drawn(), object, deadline());
        window.glWidget->time = time;
        window.glWidget->camDistance = object == "sphere" ? 4.0 : 20.0;
        // Taken after object, time and distance are set and before the save, so that the file and
        // this frame show the same state.
        const QImage frame = redrawnFrame(window.glWidget);

        const SaveDialogAnswer answer = saveWithCtrlE(window, "shot.png");
        QVERIFY(answer.opened);
        QCOMPARE(answer.offeredFile, dir.path() + '/' + offeredName);
        QCOMPARE(answer.offeredDirectory, dir.path());

        const QString path = dir.path() + "/shot.png";
        QCOMPARE(fileStart(path, 8), pngSignature);
        const QImage picture(path);
        const qreal ratio = window.glWidget->devicePixelRatioF();
        // The picture is in device pixels: a 300 x 200 widget at ratio 2 gives 600 x 400.
        QCOMPARE(picture.size(), window.glWidget->size() * ratio);
        QCOMPARE(picture.size(), frame.size());
        QCOMPARE(pixelsDifferingOutsideHint(picture, frame), 0);
        // The hint is left out: the area it covers matches no white text.
        QVERIFY(pixelsCloseTo(picture.copy(hintArea(picture)), qRgb(255, 255, 255), 40) == 0);
        // Shows that the hint really was in the window's frame; without this, the zero count above
        // would prove nothing.
        QVERIFY(pixelsCloseTo(frame.copy(hintArea(frame)), qRgb(255, 255, 255), 40) > 0);

        const QStringList pane = window.compileOutput->toPlainText().split('\n');
        QCOMPARE(pane.last(), QString("Picture saved to %1 (%2 x %3).")
                                  .arg(path).arg(picture.width()).arg(picture.height()));
    }

    void suffixChoosesTheFormat_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("png") << "a.png" << "a.png" << pngSignature;
        QTest::newRow("jpg") << "b.jpg" << "b.jpg" << jpegSignature;
        QTest::newRow("jpeg in capitals") << "c.JPEG" << "c.JPEG" << jpegSignature;
        // The suffix is appended, not swapped, so the typed name stays whole.
        QTest::newRow("another suffix gets .png") << "shot.bmp" << "shot.bmp.png" << pngSignature;
        QTest::newRow("no suffix gets .png") << "shot" << "shot.png" << pngSignature;
    }

    void suffixChoosesTheFormat()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, signature);
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        ShownWindow window("phong", "textures/crate.png", "textures/uffizi", ShownWindow::Show::Active);
        QVERIFY(window.isShown());
        QVERIFY(saveWithCtrlE(window, typed).opened);
        const QString path = dir.path() + '/' + written;
        QCOMPARE(fileStart(path, signature.size()), signature);
        QCOMPARE(QImage(path).size(), window.glWidget->size() * window.glWidget->devicePixelRatioF());
        // No second file may be left, such as one under the typed name when ".png" was added.
        // QDir::Files keeps folders out of the list.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    }

    void failureShowsTheBox()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(linkSourceGallery(dir));
        ShownWindow window("phong", "textures/crate.png", "textures/uffizi", ShownWindow::Show::Active);
        QVERIFY(window.isShown());
        const QString paneBefore = window.compileOutput->toPlainText();
        ModalWatcher watcher;
        // The folder is never created, so the dialog takes the name and it is the write that
        // fails.
        const QString path = dir.path() + "/missing/shot.png";
        QVERIFY(saveWithCtrlE(window, path).opened);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 1, deadline());
        QCOMPARE(watcher.seen.first().title, QString("Save picture"));
        QCOMPARE(watcher.seen.first().text, "Cannot save picture " + path + ": No such file or directory");
        QCOMPARE(watcher.seen.first().icon, QMessageBox::Warning);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(window.compileOutput->toPlainText(), paneBefore);
    }
};

QTEST_MAIN(tst_Picture)
#include "tst_picture.moc"
