#include "glcompat.h"

#include <cstdio>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)

#include <QEvent>

void glcompat::setDefaultViewportFormat()
{
    QGLFormat format;
    format.setDoubleBuffer(true);
    format.setRgba(true);
    format.setDirectRendering(true);
    format.setDepth(true);
    QGLFormat::setDefaultFormat(format);
}

namespace {
using ViewportFormat = QGLFormat;

glcompat::FormatSetup setupOf(const QGLFormat& format)
{
    return {format.doubleBuffer() && format.rgba() && format.directRendering(), format.depth(),
            format.profile() != QGLFormat::CoreProfile};
}
} // namespace

namespace {
// Delivers the viewport's paint events itself, so as to act once each has swapped the buffers.
class PaintEndWatcher : public QObject
{
public:
    PaintEndWatcher(GLViewport* viewport, QObject* context, const std::function<void()>& presented)
        : QObject(context)
        , viewport(viewport)
        , presented(presented)
    {
        viewport->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != viewport || event->type() != QEvent::Paint)
            return false;
        watched->event(event); // past the filters: the frame is drawn and swapped here
        presented();
        return true;
    }

private:
    GLViewport* viewport;
    std::function<void()> presented;
};
} // namespace

void glcompat::whenFramePresented(GLViewport* viewport, QObject* context, const std::function<void()>& presented)
{
    new PaintEndWatcher(viewport, context, presented);
}

QOpenGLContext* glcompat::contextHandle(GLViewport& viewport)
{
    return viewport.context()->contextHandle();
}

bool glcompat::hasOpenGL()
{
    return QGLFormat::hasOpenGL();
}

QImage glcompat::convertToGLFormat(const QImage& image)
{
    return QGLWidget::convertToGLFormat(image);
}

bool glcompat::windowCanBeShown()
{
    return true; // the viewport itself reports what it lacks, in a window that works without it
}

#else

#include <QColor>
#include <QEventLoop>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QPointer>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWindow>

#include <GL/gl.h>
#include <GL/glext.h>

ShaderProgram::ShaderProgram(QObject* parent)
    : QOpenGLShaderProgram(parent)
{
}

ShaderProgram::ShaderProgram(const QOpenGLContext* /*context: the current one is used*/, QObject* parent)
    : QOpenGLShaderProgram(parent)
{
}

namespace {
QtMessageHandler passOnMessage = nullptr;

// After a failed compile's log, the toolkit writes the stage's whole source text as a warning of
// its default category, so that the category cannot be turned off alone. The pane shows the log;
// the source text, which can be megabytes, is dropped, and every other message passed on.
void dropShaderSourceText(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool sourceText = type == QtWarningMsg && message.startsWith(QLatin1String("*** Problematic "))
        && message.contains(QLatin1String(" shader source code ***"));
    if (!sourceText)
        passOnMessage(type, context, message);
}
} // namespace

namespace {
// How long updateGL waits at most for the window to show its frame: far longer than a composition
// takes on a busy machine with a software driver.
constexpr int presentationLimitMs = 5000;
} // namespace

GLViewport::GLViewport(QWidget* parent)
    : QOpenGLWidget(parent)
{
    if (!passOnMessage)
        passOnMessage = qInstallMessageHandler(dropShaderSourceText);
}

void GLViewport::updateGL()
{
    const QWindow* shown = window()->windowHandle();
    if (!updatesEnabled() || !isVisible() || !shown || !shown->isExposed())
        return;
    update();
    // A frame asked for while one is awaited is drawn by the composition awaited.
    if (waitingForFrame)
        return;
    // Waits for the composition that update() asked for; input stays queued meanwhile, and a
    // window that never composes (taken off the screen in between) cannot hold the caller.
    waitingForFrame = true;
    const QPointer<GLViewport> alive(this);
    QEventLoop wait;
    connect(this, &QOpenGLWidget::frameSwapped, &wait, &QEventLoop::quit);
    QTimer::singleShot(presentationLimitMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (!alive)
        return;
    waitingForFrame = false;
    // The window composes in a context of its own; the viewport's stays current afterwards, as
    // QGLWidget leaves it, with the state the frame left.
    makeCurrent();
}

namespace {
// Everything QPainter's engine changes on the viewport's context, saved for the time it paints:
// the attribute stacks cover enables, blending, depth, textures on every unit and the client
// arrays; the current program, buffers, vertex array, framebuffers, generic attribute 3 and the
// matrices are not on them.
class SavedGLState
{
public:
    SavedGLState()
    {
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        for (const GLenum stack : matrixStacks) {
            glMatrixMode(stack);
            glPushMatrix();
        }
        for (int i = 0; i < bindingCount; ++i)
            glGetIntegerv(bindingQueries[i], &bindings[i]);
        glGetVertexAttribfv(3, GL_CURRENT_VERTEX_ATTRIB, attribute3);
    }
    ~SavedGLState()
    {
        glVertexAttrib4fv(3, attribute3);
        glUseProgram(GLuint(bindings[0]));
        glBindVertexArray(GLuint(bindings[1]));
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(bindings[2]));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(bindings[3]));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(bindings[4]));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(bindings[5]));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(bindings[6]));
        for (const GLenum stack : matrixStacks) {
            glMatrixMode(stack);
            glPopMatrix();
        }
        glMatrixMode(GLenum(matrixMode));
        glPopAttrib();
        glPopClientAttrib();
    }
    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    // The texture stack is that of the active unit, the one QPainter's glyphs use.
    static constexpr GLenum matrixStacks[] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
    static constexpr int bindingCount = 7;
    static constexpr GLenum bindingQueries[bindingCount] = {
        GL_CURRENT_PROGRAM,          GL_VERTEX_ARRAY_BINDING,       GL_ARRAY_BUFFER_BINDING,
        GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER_BINDING, GL_DRAW_FRAMEBUFFER_BINDING,
        GL_READ_FRAMEBUFFER_BINDING,
    };
    GLint bindings[bindingCount] = {};
    GLint matrixMode = GL_MODELVIEW;
    GLfloat attribute3[4] = {};
};
} // namespace

void GLViewport::renderText(int x, int y, const QString& text, const QFont& font)
{
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const SavedGLState saved;
    QPainter painter(this);
    painter.setPen(QColor::fromRgbF(colour[0], colour[1], colour[2], colour[3]));
    painter.setFont(font);
    painter.drawText(x, y, text);
    painter.end();
}

QImage GLViewport::grabFrameBuffer()
{
    if (!isValid())
        return QImage();
    makeCurrent();
    const qreal ratio = devicePixelRatioF();
    QImage frame(int(width() * ratio), int(height() * ratio), QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    // GL rows run bottom to top; the viewport has no alpha, as a QGLWidget grab has none.
    return frame.mirrored().convertToFormat(QImage::Format_RGB32);
}

void glcompat::setDefaultViewportFormat()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
}

namespace {
using ViewportFormat = QSurfaceFormat;

glcompat::FormatSetup setupOf(const QSurfaceFormat& format)
{
    return {format.swapBehavior() == QSurfaceFormat::DoubleBuffer, format.depthBufferSize() > 0,
            format.profile() != QSurfaceFormat::CoreProfile};
}
} // namespace

void glcompat::whenFramePresented(GLViewport* viewport, QObject* context, const std::function<void()>& presented)
{
    QObject::connect(viewport, &QOpenGLWidget::frameSwapped, context, presented);
}

QOpenGLContext* glcompat::contextHandle(GLViewport& viewport)
{
    return viewport.context();
}

bool glcompat::hasOpenGL()
{
    const QOpenGLContext* current = QOpenGLContext::currentContext();
    return current && current->isValid();
}

QImage glcompat::convertToGLFormat(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888).mirrored();
}

namespace {
enum class Capability { None, OpenGL, Glsl };

// What a context of the viewport's format gives, asked on an offscreen surface before any window
// exists.
Capability probeCapability()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return Capability::None;
    const bool glsl = QOpenGLShaderProgram::hasOpenGLShaderPrograms(&context);
    context.doneCurrent();
    return glsl ? Capability::Glsl : Capability::OpenGL;
}
} // namespace

bool glcompat::windowCanBeShown()
{
    setDefaultViewportFormat();
    const Capability capability = probeCapability();
    if (capability == Capability::Glsl)
        return true;
    std::fputs(capability == Capability::None ? "This program requires OpenGL\n"
                                              : "This program requires OpenGL support for GLSL\n",
               stdout);
    std::fflush(stdout);
    QMessageBox::warning(nullptr, "glslpad",
                         "glslpad needs OpenGL 2.0 with GLSL under Qt 6.");
    return false;
}

#endif

glcompat::FormatSetup glcompat::defaultFormatSetup()
{
    return setupOf(ViewportFormat::defaultFormat());
}

glcompat::FormatSetup glcompat::formatSetup(const GLViewport& viewport)
{
    return setupOf(viewport.format());
}
