#ifndef GLSLPAD_XCLIENT_H
#define GLSLPAD_XCLIENT_H

// The tests' view of another process's window on the X server. Include it after the toolkit's
// headers: Xlib defines macros such as None, Bool and Status.

#include <QByteArray>
#include <QColor>
#include <QSize>

#include <dlfcn.h>

// Xlib names its window handle type Window, like the program's main window class: rename it here.
#define Window XWindow
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Window

namespace testsupport {

// A second connection to the test's X server, used as a window manager would: to find the
// program's top-level window, to see what it shows and to ask it to close. Xlib is opened at run time, so the test
// needs no link flags of its own.
class XClient
{
public:
    XClient()
    {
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
        resolve(getImage, "XGetImage");
        if (resolved && openDisplay && (display = openDisplay(nullptr)) == nullptr)
            resolved = false;
    }
    ~XClient()
    {
        if (display)
            closeDisplay(display);
        if (library)
            dlclose(library);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isValid() const { return library && resolved && display; }

    struct Found {
        XWindow window = 0;
        QSize size;
    };

    // The mapped top-level window of the process that carries the title, if there is one yet.
    Found viewableWindow(qint64 pid, const QByteArray& title)
    {
        XWindow root = 0;
        XWindow parent = 0;
        XWindow* children = nullptr;
        unsigned count = 0;
        Found found;
        if (!queryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count && !found.window; ++i) {
            const XWindow candidate = children[i];
            if (windowPid(candidate) != pid || windowTitle(candidate) != title)
                continue;
            XWindowAttributes attributes{};
            if (getAttributes(display, candidate, &attributes) && attributes.map_state == IsViewable)
                found = {candidate, QSize(attributes.width, attributes.height)};
        }
        if (children)
            free(children);
        return found;
    }

    // What a window manager sends when the user clicks the close button of a window.
    void requestClose(XWindow window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(internAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        sendEvent(display, window, False, NoEventMask, &event);
        flush(display);
    }

    // Whether the window shows a row of `length` pixels of one colour, such as a drawn frame's
    // background. The image of a window holds those of its children.
    bool showsRow(XWindow window, QRgb colour, int length)
    {
        XWindowAttributes attributes{};
        if (!getAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        XImage* image = getImage(display, window, 0, 0, unsigned(attributes.width),
                                 unsigned(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            return false; // the window went away meanwhile
        bool found = false;
        for (int y = 0; y < image->height && !found; ++y) {
            int run = 0;
            for (int x = 0; x < image->width && !found; ++x) {
                run = rgbOf(*image, image->f.get_pixel(image, x, y)) == colour ? run + 1 : 0;
                found = run >= length;
            }
        }
        image->f.destroy_image(image);
        return found;
    }

private:
    static int channel(unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        return int(((pixel & mask) >> shift) * 255 / (mask >> shift));
    }

    static QRgb rgbOf(const XImage& image, unsigned long pixel)
    {
        return qRgb(channel(pixel, image.red_mask), channel(pixel, image.green_mask),
                    channel(pixel, image.blue_mask));
    }

    template <typename Function>
    void resolve(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(dlsym(library, name));
        resolved = resolved && function;
    }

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
            const int unit = format == 32 ? int(sizeof(long)) : format / 8;
            value = QByteArray(reinterpret_cast<const char*>(data), int(items) * unit);
        }
        if (data)
            free(data);
        return value;
    }

    qint64 windowPid(XWindow window)
    {
        const QByteArray value = property(window, "_NET_WM_PID", XA_CARDINAL, 32);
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
    decltype(&XGetImage) getImage = nullptr;
};

} // namespace testsupport

#endif
