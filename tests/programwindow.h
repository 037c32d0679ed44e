#ifndef GLSLPAD_PROGRAMWINDOW_H
#define GLSLPAD_PROGRAMWINDOW_H

// The real program's window seen from outside its process, as a window manager sees it: found by
// process id and title on the test's X server, measured, read back and asked to close. And the
// same window made inside the test, to know what the program's should look like.

#include "testsupport.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <memory>

class QProcess;
class Window;

namespace testsupport {

// A second connection to the test's X server. Xlib stays inside programwindow.cpp: its macros
// (Status, None, Bool, ...) break Qt headers included after it.
class XClient
{
public:
    using WindowId = unsigned long; // Xlib's Window

    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isValid() const;

    struct Found {
        WindowId window = 0;
        QSize size;
    };

    // The mapped top-level window of the process that carries the title, if there is one yet.
    Found viewableWindow(qint64 pid, const QByteArray& title);

    // What a window manager sends when the user clicks the close button of a window.
    void requestClose(WindowId window);

    // What the screen shows of an area of the window (in the window's coordinates), read from the
    // root window: what a user sees there, whichever of the window's children drew it. A null
    // image when the area is off the screen or the screen's pixels are not 8 bits a channel.
    QImage capture(WindowId window, const QRect& area);

    // Whether the window shows a row of `length` pixels of one colour, such as a drawn frame's
    // background, anywhere on the screen's image of it.
    bool showsRow(const Found& window, QRgb colour, int length);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

// The program's main window once it is shown, or nothing when the process ends or the deadline
// passes first.
XClient::Found waitUntilShown(XClient& x, QProcess& program, int deadlineMs = deadline());

// The program's window as main() makes it from a command line (program name left out), sized to
// its hint and not shown, with its clock stopped.
class StartupWindow
{
public:
    explicit StartupWindow(const QStringList& arguments);
    ~StartupWindow();
    StartupWindow(const StartupWindow&) = delete;
    StartupWindow& operator=(const StartupWindow&) = delete;

    Window* const window;
};

// The size the program's window takes at its hint: that of the same window made in this process.
QSize hintedSize(const QStringList& arguments);

} // namespace testsupport

#endif
