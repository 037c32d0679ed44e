#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Xlib names its window handle type Window, like the program's main window class: rename it here.
#define Window XWindow
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Window

using namespace testsupport;

namespace {

// A second connection to the test's X server, used as a window manager would: to find the
// program's top-level window and to ask it to close. Xlib is opened at run time, so the test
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

private:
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
};

// Makes a raw entry: a directory when the name ends in '/', else a file holding `contents`.
bool makeRaw(const QByteArray& path, const QByteArray& contents = QByteArray())
{
    if (path.endsWith('/'))
        return mkdir(path.constData(), 0755) == 0;
    const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    return close(fd) == 0 && written;
}

// The asset layouts a row starts the program in.
bool makeLayout(const WorkDir& dir, const QByteArray& layout)
{
    if (layout == "shipped layout") {
        return writeFlatShaderPair(dir, "phong", QColor(200, 120, 40))
            && dir.save("textures/crate.png", solidImage(8, 8, Qt::darkYellow))
            && writeSolidCubeMap(dir, "uffizi", Qt::blue);
    }
    if (layout == "no asset folders")
        return true;
    if (layout == "odd asset folders") {
        return dir.write("shaders", "a file where the folder should be")
            && makeRaw("textures/") && makeRaw("textures/crate.png/") && makeRaw("textures/uffizi_up.png/")
            && makeRaw("textures/uffizi_front.png", "not an image") && makeRaw("textures/empty.jpg")
            && makeRaw("textures/\xff\xfe_down.png", "\x89PNG") && makeRaw("textures/_left.png")
            && symlink("nowhere.png", "textures/dangling.png") == 0;
    }
    if (layout == "odd shader folder") {
        return makeRaw("shaders/") && makeRaw("shaders/phong.vs/") && makeRaw("shaders/phong.fs", "\x01\x02garbage")
            && makeRaw("shaders/caf\xe9.vs", "void main() {}") && makeRaw("textures/")
            && makeRaw("textures/crate.png", QByteArray(4096, '\xff'));
    }
    return false;
}

} // namespace

// The real program, started under the test's X server, shown and then closed as a user would.
class tst_Process : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(GLSLPAD_BINARY).isExecutable(), GLSLPAD_BINARY);
        QVERIFY2(x.isValid(), "cannot talk to the X server through Xlib");
    }

    void startsShowsAndClosesWithZero_data()
    {
        QTest::addColumn<QByteArray>("layout");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no arguments on the shipped layout") << QByteArray("shipped layout") << QStringList{};
        QTest::newRow("arguments that name nothing, and a surplus one")
            << QByteArray("shipped layout")
            << QStringList{"nothing", "textures/nothing.png", "/no/such/prefix", "surplus"};
        QTest::newRow("no asset folders") << QByteArray("no asset folders") << QStringList{};
        QTest::newRow("odd asset folders") << QByteArray("odd asset folders") << QStringList{};
        QTest::newRow("odd shader folder and a broken image")
            << QByteArray("odd shader folder") << QStringList{"phong", "textures/crate.png", "textures/uffizi"};
    }

    void startsShowsAndClosesWithZero()
    {
        QFETCH(QByteArray, layout);
        QFETCH(QStringList, arguments);

        WorkDir dir;
        QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
        QVERIFY(makeLayout(dir, layout));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(GLSLPAD_BINARY, arguments);
        QVERIFY2(program.waitForStarted(deadline()), qPrintable(program.errorString()));

        const XClient::Found shown = waitUntilShown(program);
        QVERIFY2(shown.window, qPrintable("no window shown; standard error:\n"
                                          + QString::fromLocal8Bit(program.readAllStandardError())));
        // On the test's large screen the window opens at its hint, as the same window built here.
        const QSize hint = hintedSize(arguments);
        if (!opensMaximized(hint, QGuiApplication::primaryScreen()->virtualSize()))
            QCOMPARE(shown.size, hint);

        x.requestClose(shown.window);
        QVERIFY2(program.waitForFinished(deadline()), "the program did not end after the close request");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Missing or odd assets are not reported on standard output: that is for missing GL support.
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }

private:
    XClient::Found waitUntilShown(QProcess& program)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < deadline() && program.state() == QProcess::Running) {
            const XClient::Found found = x.viewableWindow(program.processId(), "GLSL example");
            if (found.window)
                return found;
            program.waitForFinished(50);
        }
        return {};
    }

    // The size the program's window takes: that of the same window made in this process.
    static QSize hintedSize(const QStringList& arguments)
    {
        QList<QByteArray> bytes{"glslpad"};
        for (const QString& argument : arguments)
            bytes << argument.toLocal8Bit();
        QVector<char*> argv;
        for (QByteArray& argument : bytes)
            argv << argument.data();
        const StartupNames names = startupNamesFromArguments(argv.size(), argv.data());
        Window window(names.shader, names.tex2D, names.cubePrefix);
        window.glWidget->timer->stop();
        window.resize(window.sizeHint());
        return window.geometry().size();
    }

    XClient x;
};

QTEST_MAIN(tst_Process)
#include "tst_process.moc"
