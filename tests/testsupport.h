#ifndef GLSLPAD_TESTSUPPORT_H
#define GLSLPAD_TESTSUPPORT_H

// Small fixtures shared by the tests: a temporary working directory with asset files, an ordinary
// user's file permissions, flat-colour shader pairs, solid images, a shown window, a watcher that
// answers modal message boxes, the deadlines of waits, and the skip of tests that need Mesa's
// driver. Pixel helpers: testpixels.h.

#include "assets.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "testpixels.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QDockWidget>
#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// How many times longer than in the plain build a wait may take in this process: memcheck runs the
// code on a synthetic processor, and the sanitizers check every access.
inline int slowdown()
{
#if defined(__SANITIZE_ADDRESS__)
    int factor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    int factor = 4;
#else
    int factor = 1;
#endif
#else
    int factor = 1;
#endif
    // valgrind puts its own libraries first through LD_PRELOAD.
    if (qgetenv("LD_PRELOAD").contains("vgpreload"))
        factor = 10;
    return factor;
}

// The deadline of a wait for an event or a condition, in milliseconds. The event comes at once on an
// idle machine; the deadline is for a loaded machine of two cores, scaled for memcheck and the
// sanitizers. Reaching it means that the event did not come.
inline int deadline(int plainMilliseconds = 30000)
{
    return plainMilliseconds * slowdown();
}

// GLSLPAD_TEST_DISPLAY=1 runs the suite on the current display and its driver (scripts/with-x);
// by default it has a private Xvfb with Mesa's software driver.
inline bool onUsersDisplay()
{
    return qgetenv("GLSLPAD_TEST_DISPLAY") == "1";
}

// The GL version string of the display's driver, from a context of its own.
inline QByteArray driverVersion()
{
    static const QByteArray version = [] {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface))
            return QByteArray();
        const QByteArray text(reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION)));
        context.doneCurrent();
        return text;
    }();
    return version;
}

// Mesa names itself in the version string, as in "4.5 (Compatibility Profile) Mesa 22.3.6".
inline bool driverIsMesa()
{
    return !onUsersDisplay() || driverVersion().contains(" Mesa ");
}

// Skips the test when the display's driver is not Mesa and the result is Mesa's own behaviour,
// which the reason names: the back buffer kept across a swap, the MESA_* override variables, the
// form of its compiler messages.
#define GLSLPAD_SKIP_UNLESS_MESA(reason)                                                           \
    do {                                                                                           \
        if (!testsupport::driverIsMesa())                                                          \
            QSKIP("needs Mesa's GL driver: " reason);                                              \
    } while (false)

// Removes a directory tree whatever bytes its entry names hold.
inline void removeTreeByBytes(const QByteArray& path)
{
    const auto removeEntry = [](const char* entry, const struct stat*, int, FTW*) {
        std::remove(entry);
        return 0; // go on with the rest whatever this entry did
    };
    nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A file made with exactly these bytes as its name, whatever the locale.
inline bool writeByteNamedFile(const QByteArray& path, const QByteArray& contents)
{
    FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(contents.constData(), 1, size_t(contents.size()), file) == size_t(contents.size());
    return std::fclose(file) == 0 && written;
}

// A temporary directory made the process's working directory for the fixture's lifetime.
class WorkDir
{
public:
    WorkDir()
        : previous(QDir::currentPath())
    {
        if (dir.isValid())
            QDir::setCurrent(dir.path());
    }
    ~WorkDir()
    {
        QDir::setCurrent(previous);
        // QDir cannot remove names that are not valid in the file-name encoding: go by bytes.
        if (dir.isValid())
            removeTreeByBytes(QFile::encodeName(dir.path()));
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    bool isValid() const { return dir.isValid(); }
    QString errorString() const { return dir.errorString(); }
    QString path() const { return dir.path(); }

    // Writes bytes to a path relative to the directory, making the folders on the way.
    bool write(const QByteArray& relativePath, const QByteArray& contents) const
    {
        const QString path = QFile::decodeName(relativePath);
        QDir(dir.path()).mkpath(QFileInfo(path).path());
        QFile file(dir.filePath(path));
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    }

    bool mkdir(const QByteArray& relativePath) const
    {
        return QDir(dir.path()).mkpath(QFile::decodeName(relativePath));
    }

    bool remove(const QByteArray& relativePath) const
    {
        return QFile::remove(dir.filePath(QFile::decodeName(relativePath)));
    }

    // Saves an image at a path relative to the directory; the suffix chooses the format.
    bool save(const QByteArray& relativePath, const QImage& image, const char* format = nullptr) const
    {
        const QString path = QFile::decodeName(relativePath);
        QDir(dir.path()).mkpath(QFileInfo(path).path());
        return image.save(dir.filePath(path), format);
    }

private:
    QString previous;
    QTemporaryDir dir;
};

#ifdef GLSLPAD_SOURCE_DIR
// The gallery of the source tree (shaders/, textures/ and models/), linked into a working directory.
inline bool linkSourceGallery(const WorkDir& dir)
{
    return QFile::link(GLSLPAD_SOURCE_DIR "/shaders", dir.path() + "/shaders")
        && QFile::link(GLSLPAD_SOURCE_DIR "/textures", dir.path() + "/textures")
        && QFile::link(GLSLPAD_SOURCE_DIR "/models", dir.path() + "/models");
}
#endif

// While it lives the process's file permissions are those of an ordinary user, so a file with
// no read permission cannot be opened even when the tests run as root.
class OrdinaryUser
{
public:
    OrdinaryUser()
        : wasRoot(geteuid() == 0)
    {
        active = !wasRoot || seteuid(65534) == 0;
    }
    ~OrdinaryUser()
    {
        if (wasRoot && active && seteuid(0) != 0)
            std::abort(); // the rest of the run would go on without its permissions
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;
    bool isActive() const { return active; }

private:
    bool wasRoot;
    bool active = false;
};

// While it lives no file of the process may grow past a few bytes: a write beyond fails as on a
// full disk, for root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes = 16)
    {
        previousSignal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
        active = getrlimit(RLIMIT_FSIZE, &previous) == 0;
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        active = active && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (active)
            setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isActive() const { return active; }

private:
    rlimit previous {};
    void (*previousSignal)(int) = nullptr;
    bool active = false;
};

// A vertex stage that transforms like the fixed pipeline and passes the first texture coordinate.
inline QByteArray passThroughVertexShader()
{
    return "void main()\n"
           "{\n"
           "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
           "    gl_Position = ftransform();\n"
           "}\n";
}

// A fragment stage that paints one flat colour.
inline QByteArray flatFragmentShader(const QColor& colour)
{
    return QByteArray("void main()\n{\n    gl_FragColor = vec4(")
        + QByteArray::number(colour.redF(), 'f', 4) + ", " + QByteArray::number(colour.greenF(), 'f', 4)
        + ", " + QByteArray::number(colour.blueF(), 'f', 4) + ", 1.0);\n}\n";
}

// Writes shaders/NAME.vs and shaders/NAME.fs painting one flat colour.
inline bool writeFlatShaderPair(const WorkDir& dir, const QByteArray& name, const QColor& colour)
{
    return dir.write("shaders/" + name + ".vs", passThroughVertexShader())
        && dir.write("shaders/" + name + ".fs", flatFragmentShader(colour));
}

// A fragment stage that shows both textures: red and green from the 2D texture at its middle, blue
// from the cube map's +Z face, so one pixel tells which textures are loaded.
inline QByteArray texturedFragmentShader()
{
    return "uniform sampler2D Tex2D;\n"
           "uniform samplerCube TexCube;\n"
           "void main()\n"
           "{\n"
           "    vec4 flat2D = texture2D(Tex2D, vec2(0.5, 0.5));\n"
           "    vec4 cube = textureCube(TexCube, vec3(0.0, 0.0, 1.0));\n"
           "    gl_FragColor = vec4(flat2D.r, flat2D.g, cube.b, 1.0);\n"
           "}\n";
}

// An image's file bytes in a format the toolkit writes ("PNG", "JPG", ...).
inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage solidImage(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Writes the six faces of a cube map, all in one colour.
inline bool writeSolidCubeMap(const WorkDir& dir, const QByteArray& prefix, const QColor& colour,
                              int size = 4)
{
    for (const Catalogue::CubeFace& face : Catalogue::cubeFaces) {
        if (!dir.save("textures/" + prefix + face.suffix + ".png", solidImage(size, size, colour)))
            return false;
    }
    return true;
}

// The push button of the window's dock with the given text, or null.
inline QPushButton* buttonNamed(const Window& window, const QString& text)
{
    for (QPushButton* button : window.shaderDock->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Waits until the dock's move in or out is laid out, which the window's layout does from the event
// loop: until then the viewport keeps its old size. True when it is.
inline bool waitForDockLayout(const Window& window)
{
    const QWidget* central = window.centralWidget();
    const QWidget* dock = window.shaderDock;
    return QTest::qWaitFor([&] {
        return dock->isVisible() ? central->geometry().right() < dock->geometry().left()
                                 : central->width() == window.width();
    }, deadline());
}

inline QStringList sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

// The texts of a catalogue list, sorted.
inline QStringList sortedTexts(const QVector<QString*>& names)
{
    QStringList texts;
    for (const QString* name : names)
        texts << *name;
    return sorted(texts);
}

// The private Xvfb's screen (scripts/with-x), on which a window opens at its hint. A test that
// relies on that says so once, at its start.
inline QSize testScreenSize()
{
    return QSize(1600, 1200);
}

#define GLSLPAD_REQUIRE_TEST_SCREEN()                                                              \
    QVERIFY2(QGuiApplication::primaryScreen()                                                      \
                 && QGuiApplication::primaryScreen()->virtualSize() == testsupport::testScreenSize(), \
             "these tests need the 1600 x 1200 screen of scripts/with-x's private X server")

// The window as a test drives it: shown and exposed, with the clock stopped from construction on,
// so that a frame is drawn only when the test asks for one.
class ShownWindow : public Window
{
public:
    enum class Show {
        Plain,        // at its size hint
        StartupSize,  // as main shows it
        Active,       // as main shows it, then activated: the window's shortcuts act only then
    };

    explicit ShownWindow(const char* shader, const char* tex2D = "textures/none",
                         const char* cubePrefix = "textures/none", Show how = Show::Plain)
        : Window(shader, tex2D, cubePrefix)
    {
        glWidget->timer->stop();
        if (how == Show::Plain)
            show();
        else
            showAtStartupSize(*this);
        shown = QTest::qWaitForWindowExposed(this, deadline());
        if (shown && how == Show::Active) {
            activateWindow(); // there is no window manager to do it
            shown = QTest::qWaitForWindowActive(this, deadline());
        }
    }

    bool isShown() const { return shown; }

private:
    bool shown = false;
};

// Answers every modal message box that opens while it lives, recording title and text. A box
// is answered with the given button when it has one, else with its escape button, else Ok.
class ModalWatcher
{
public:
    explicit ModalWatcher(QMessageBox::StandardButton answerWith = QMessageBox::Ok)
        : reply(answerWith)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start(20);
    }

    struct Box {
        QString title;
        QString text;
        QStringList buttons;
        bool overrideCursor = false; // an application override cursor was set while it was up
        bool plainText = false;      // its text is shown as it is, never as markup
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
        QWidget* parent = nullptr;
    };
    QList<Box> seen;

private:
    void answer()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        Box record{box->windowTitle(), box->text(), {}, QApplication::overrideCursor() != nullptr};
        record.plainText = box->textFormat() == Qt::PlainText
            || (box->textFormat() == Qt::AutoText && !Qt::mightBeRichText(box->text()));
        record.icon = box->icon();
        record.defaultButton = box->standardButton(box->defaultButton());
        record.escapeButton = box->standardButton(box->escapeButton());
        record.parent = box->parentWidget();
        for (QAbstractButton* button : box->buttons())
            record.buttons << button->text();
        seen << record;
        if (QAbstractButton* button = box->button(reply))
            button->click();
        else if (QAbstractButton* escape = box->escapeButton())
            escape->click();
        else
            box->done(QMessageBox::Ok);
    }

    QMessageBox::StandardButton reply;
    QTimer timer;
};

// ---- The compile pane's paragraphs, read by their marks ----

// The pane as the tests read it: one line for each paragraph, a mark's name for the heading and the
// result lines, the text itself for a log line, a note and unmarked text. The texts shown on result lines are checked once,
// by tst_programbuild::paneTexts.
inline QString markName(const PaneMark& mark)
{
    static const char* const stages[] = {"program", "vertex", "fragment"};
    static const char* const roles[] = {"unmarked", "heading", "passed", "failed", "log", "not linked", "load failed", "note"};
    const char* stage = mark.stage >= 0 && mark.stage <= 2 ? stages[mark.stage] : "unknown stage";
    return QString("<%1 %2>").arg(stage, roles[int(mark.role)]);
}

const QString heading = markName({PaneMark::program, PaneMark::Role::Heading});
const QString fragmentOK = markName({2, PaneMark::Role::Passed});
const QString fragmentFailed = markName({2, PaneMark::Role::Failed});
const QString vertexOK = markName({1, PaneMark::Role::Passed});
const QString vertexFailed = markName({1, PaneMark::Role::Failed});
const QString linkOK = markName({PaneMark::program, PaneMark::Role::Passed});
const QString linkFailed = markName({PaneMark::program, PaneMark::Role::Failed});
// A stage failed, so no link was tried.
const QString notLinked = markName({PaneMark::program, PaneMark::Role::NotLinked});
// An image of the textures that did not load: "Cannot load PATH: REASON".
const QString loadFailed = markName({PaneMark::program, PaneMark::Role::LoadFailed});

// Tokens of an expected pane besides the marks above.
const QString compilerLog = "<compiler log>";  // one or more lines, the first naming an error
const QString noLog = "<empty log>";           // the empty paragraph of an empty log

inline QString paneText(const QTextEdit* pane)
{
    QString text;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        const PaneMark mark = PaneMark::of(block);
        const bool named = mark.role != PaneMark::Role::Log && mark.role != PaneMark::Role::Note
            && mark.role != PaneMark::Role::Unmarked
            && !(mark.role == PaneMark::Role::Heading && block.text().isEmpty());
        text += (named ? markName(mark) : block.text()) + '\n';
    }
    return text;
}

// The heading is appended with a line break of its own, which leaves an empty paragraph.
inline QStringList paneOf(const QStringList& results)
{
    return QStringList{heading, QString()} + results;
}

inline QString logPattern()
{
    return R"((?:[^\n]*error[^\n]*\n)(?:[^\n]+\n)*\n?)";
}

// The pane's paragraphs, read by paneText, matched against the marks and tokens above. Most
// fixtures leave a texture or two without a file: unless the expected paragraphs name load lines,
// any number of them may follow the build's lines.
inline QRegularExpression panePattern(const QStringList& expected)
{
    QString pattern = "^";
    for (const QString& entry : expected) {
        if (entry == compilerLog)
            pattern += logPattern();
        else if (entry == noLog)
            pattern += "\\n";
        else
            pattern += QRegularExpression::escape(entry) + "\\n";
    }
    if (!expected.contains(loadFailed))
        pattern += "(?:" + QRegularExpression::escape(loadFailed) + "\\n)*";
    return QRegularExpression(pattern + "$");
}

// The first paragraph of the pane whose mark is the one named, or an invalid block.
inline QTextBlock paragraphMarked(const QTextEdit* pane, const QString& name)
{
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        if (markName(PaneMark::of(block)) == name)
            return block;
    }
    return QTextBlock();
}

// ---- Rebuilds and the file watch ----

// A paragraph put at the end of the compile pane: every rebuild clears it away.
const QString paneMark = "<marked before the change>";

inline void markPane(Window& window)
{
    QTextCursor cursor(window.compileOutput->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(paneMark);
}

inline bool paneIsMarked(const Window& window)
{
    return window.compileOutput->toPlainText().contains(paneMark);
}

// Returns once the window has followed every change made on disk before the call: a pair made
// now reaches the shader box only after the events before it were handled.
inline bool watchCaughtUp(const WorkDir& dir, Window& window)
{
    static int sentinels = 0;
    const QByteArray name = "sentinel" + QByteArray::number(++sentinels);
    if (!dir.write("shaders/" + name + ".vs", passThroughVertexShader()))
        return false;
    return QTest::qWaitFor([&] {
        for (const QString* listed : window.shaderNames) {
            if (*listed == QString::fromLatin1(name))
                return true;
        }
        return false;
    }, deadline());
}

} // namespace testsupport

#endif
