/*
 * Finds, reads and closes another process's window over a separate X connection, and builds the
 * same window in-process for comparison. XClient sends its Xlib calls through function pointers
 * held by its Connection, so isValid() has to be true before the other methods are used.
 * waitUntilShown() polls viewableWindow(), and the handle and size it returns feed requestClose(),
 * capture() and showsRow(). StartupWindow works without X lookups: it turns an argument list into
 * an argv, as a command line would give, and owns the resulting window.
 */
#include "programwindow.h"

#include "glwidget.h"
#include "mainwindow.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QTimer>
#include <QVector>

#include <dlfcn.h>

// Xlib names its window handle type Window, like the program's main window class: rename it here.
#define Window XWindow
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Window

namespace testsupport {

static_assert(sizeof(XClient::WindowId) == sizeof(XWindow), "XClient::WindowId holds an Xlib Window");

// Xlib is opened at run time, so the tests need no link flags of their own.
struct XClient::Connection {
    Connection()
    {
        // A failed load leaves `resolved` true and every pointer null, which is why isValid()
        // tests `library` as well.
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        resolve(openDisplay, "XOpenDisplay");
        resolve(closeDisplay, "XCloseDisplay");
        resolve(queryTree, "XQueryTree");
        resolve(free, "XFree");
        resolve(internAtom, "XInternAtom");
        resolve(getProperty, "XGetWindowProperty");
        resolve(getAttributes, "XGetWindowAttributes");
        resolve(sendEvent, "XSendEvent");
        resolve(flush, "XFlush");
        resolve(translateCoordinates, "XTranslateCoordinates");
        resolve(getImage, "XGetImage");
        // The display is opened only once every symbol was found; the null name makes Xlib take it
        // from the DISPLAY variable.
        if (resolved && openDisplay && (display = openDisplay(nullptr)) == nullptr)
            resolved = false;
    }
    // The display goes first, because closeDisplay points into the library that dlclose may unmap.
    ~Connection()
    {
        if (display)
            closeDisplay(display);
        if (library)
            dlclose(library);
    }

    template <typename Function>
    void resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(dlsym(library, name));
        // One missing symbol keeps `resolved` false, whatever later lookups find.
        resolved = resolved && function;
    }

    // Returns the property's raw bytes, or an empty array when it is absent or has another type or
    // format. The length of 1024 counts 32-bit units, so longer values are cut at 4096 bytes of
    // property data.
    QByteArray property(XWindow window, const char* name, Atom type, int wantedFormat)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        QByteArray value;
        if (getProperty(display, window, internAtom(display, name, False), 0, 1024, False, type,
                        &actualType, &format, &items, &remaining, &data) == Success
            && data && format == wantedFormat) {
            // Xlib hands over format 32 items as C longs, whatever their size: where long has 8
            // bytes, one item takes 8 bytes here, not 4.
            const int unit = format == 32 ? int(sizeof(long)) : format / 8;
            value = QByteArray(reinterpret_cast<const char*>(data), int(items) * unit);
        }
        // Kept outside the format check, since Xlib may have allocated data that was then
        // rejected.
        if (data)
            free(data);
        return value;
    }

    qint64 windowPid(XWindow window)
    {
        const QByteArray value = property(window, "_NET_WM_PID", XA_CARDINAL, 32);
        // -1 stands for a window without the property, which matches no real process id.
        return value.size() >= int(sizeof(long)) ? *reinterpret_cast<const long*>(value.constData()) : -1;
    }

    QByteArray windowTitle(XWindow window)
    {
        return property(window, "_NET_WM_NAME", internAtom(display, "UTF8_STRING", False), 8);
    }

    void* library = nullptr;
    bool resolved = true;
    Display* display = nullptr;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getProperty = nullptr;
    decltype(&XGetWindowAttributes) getAttributes = nullptr;
    decltype(&XSendEvent) sendEvent = nullptr;
    decltype(&XFlush) flush = nullptr;
    decltype(&XTranslateCoordinates) translateCoordinates = nullptr;
    decltype(&XGetImage) getImage = nullptr;
};

XClient::XClient()
    : connection(new Connection)
{
}

XClient::~XClient() = default;

bool XClient::isValid() const
{
    return connection->library && connection->resolved && connection->display;
}

XClient::Found XClient::viewableWindow(qint64 pid, const QByteArray& title)
{
    Connection& c = *connection;
    XWindow root = 0;
    XWindow parent = 0;
    XWindow* children = nullptr;
    unsigned count = 0;
    Found found;
    if (!c.queryTree(c.display, DefaultRootWindow(c.display), &root, &parent, &children, &count))
        return found;
    // Only direct children of the root are examined, and the first one that matches pid, title and
    // map state ends the search.
    for (unsigned i = 0; i < count && !found.window; ++i) {
        const XWindow candidate = children[i];
        if (c.windowPid(candidate) != pid || c.windowTitle(candidate) != title)
            continue;
        XWindowAttributes attributes{};
        if (c.getAttributes(c.display, candidate, &attributes) && attributes.map_state == IsViewable)
            found = {candidate, QSize(attributes.width, attributes.height)};
    }
    if (children)
        c.free(children);
    return found;
}

void XClient::requestClose(WindowId window)
{
    Connection& c = *connection;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = c.internAtom(c.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(c.internAtom(c.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    c.sendEvent(c.display, window, False, NoEventMask, &event);
    // Xlib buffers requests, so without the flush the message could stay unsent while the caller
    // waits for the program to close.
    c.flush(c.display);
}

QImage XClient::capture(WindowId window, const QRect& area)
{
    Connection& c = *connection;
    const XWindow root = DefaultRootWindow(c.display);
    int x = 0;
    int y = 0;
    XWindow child = 0;
    if (!c.translateCoordinates(c.display, window, root, area.x(), area.y(), &x, &y, &child))
        return QImage();
    XImage* image = c.getImage(c.display, root, x, y, unsigned(area.width()), unsigned(area.height()),
                               AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage result;
    // The copy below takes pixel values as 0xRRGGBB, so any other channel layout yields the null
    // image.
    if (image->red_mask == 0xff0000 && image->green_mask == 0xff00 && image->blue_mask == 0xff) {
        result = QImage(area.size(), QImage::Format_RGB32);
        for (int row = 0; row < area.height(); ++row) {
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(row));
            // The top byte is forced to 0xff to make pixels opaque: 0x00336699 becomes 0xff336699.
            for (int column = 0; column < area.width(); ++column)
                line[column] = QRgb(XGetPixel(image, column, row)) | 0xff000000u;
        }
    }
    // XDestroyImage and XGetPixel are macros that call through the image's own function pointers,
    // so neither needs resolving.
    XDestroyImage(image);
    return result;
}

bool XClient::showsRow(const Found& window, QRgb colour, int length)
{
    const QImage image = capture(window.window, QRect(QPoint(0, 0), window.size));
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is ignored, and a differing pixel resets the run: with length 3, the pixels A
            // A B A A A count 1 2 0 1 2 3 and succeed at the last. A null image has no rows and
            // gives false.
            run = (image.pixel(x, y) & 0xffffffu) == (colour & 0xffffffu) ? run + 1 : 0;
            if (run >= length)
                return true;
        }
    }
    return false;
}

XClient::Found waitUntilShown(XClient& x, QProcess& program, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < deadlineMs && program.state() == QProcess::Running) {
        const XClient::Found found = x.viewableWindow(program.processId(), "GLSL example");
        if (found.window)
            return found;
        // Serves as the pause between polls, returns early if the program exits, and lets QProcess
        // update the state the loop tests.
        program.waitForFinished(50);
    }
    return {};
}

namespace {
Window* windowFromArguments(const QStringList& arguments)
{
    // The first entry fills argv's program name slot. The list is completed before pointers into
    // it are taken, and it outlives the window's construction.
    QList<QByteArray> bytes{"glslpad"};
    for (const QString& argument : arguments)
        bytes << argument.toLocal8Bit();
    QVector<char*> argv;
    for (QByteArray& argument : bytes)
        argv << argument.data();
    const StartupNames names = startupNamesFromArguments(argv.size(), argv.data());
    return new Window(names.shader, names.tex2D, names.cubePrefix);
}
} // namespace

StartupWindow::StartupWindow(const QStringList& arguments)
    : window(windowFromArguments(arguments))
{
    window->glWidget->timer->stop();
    window->resize(window->sizeHint());
}

StartupWindow::~StartupWindow()
{
    delete window;
}

QSize hintedSize(const QStringList& arguments)
{
    // The temporary lives until the full expression ends, so the size is read before the window is
    // deleted.
    return StartupWindow(arguments).window->geometry().size();
}

} // namespace testsupport
