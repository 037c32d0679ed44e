/*
 * Opens the viewport's help box through Usage() and checks its title, buttons, owner, icon and
 * full text. Usage() blocks until the box is closed, so whatever must be seen while it is open is
 * collected by a queued lambda and by the watcher, then compared afterwards.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QPointer>
#include <QtTest>

using namespace testsupport;

// The help box that the H key opens.
class tst_Help : public QObject
{
    Q_OBJECT

private slots:
    void usageShowsTheHelpBox()
    {
        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        Window window("none", "textures/none.png", "textures/none");
        // With the clock stopped, no animation ticks run inside the box's own event loop.
        window.glWidget->timer->stop();

        // Seen before the watcher answers the box: who owns it and which icon it shows.
        QPointer<QWidget> parent;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Queued before the blocking call, this runs once the box's event loop turns. The captured
        // locals are still alive then, because Usage() has not returned.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parent = box->parentWidget();
                icon = box->icon();
            }
        });
        ModalWatcher watcher;
        window.glWidget->Usage(); // returns once the box is closed

        // Exactly one box must have appeared; first() below relies on that.
        QCOMPARE(watcher.seen.size(), 1);
        const ModalWatcher::Box& box = watcher.seen.first();
        QCOMPARE(box.title, QString("Help"));
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(parent.data(), static_cast<QWidget*>(&window));
        QCOMPARE(icon, QMessageBox::Information);

        const QString rule(34, '=');
        const QStringList lines = {
            "Keys :",
            "CTRL + T : toggle the shader edit area",
            "F5 : reload the current shader( or the edited one in the edit area",
            "C : cycle between the displayed objects (Cube,Sphere,teapot, then models/)",
            "W : toggle wireframe mode",
            "H : get this help",
            "Q : exit this application",
            "SPACE : pause or resume the clock",
            "CTRL + U : toggle the uniforms area",
            "CTRL + E : save the picture",
            rule,
            "Mouse :",
            "Left Mouse Drag = rotate camera",
            "Middle Mouse Scroll = zoom camera",
            "Right Mouse Drag = rotate light source and cube map",
            rule,
            "Please note that in shader edit mode, you can",
            "use all the copy/paste/cut functions as expected",
            "and CTRL + S saves your work to the shader files;",
            "files changed on disk are loaded again within a second.",
        };
        QCOMPARE(lines.size(), 20);
        // The text ends in a line feed after the last line, which join() does not add.
        QCOMPARE(box.text, lines.join('\n') + '\n');
    }
};

QTEST_MAIN(tst_Help)
#include "tst_help.moc"
