#ifndef GLSLPAD_GLCOMPAT_H
#define GLSLPAD_GLCOMPAT_H

// The viewport's OpenGL classes, one set of names for both toolkit generations. On Qt 5 the names
// are the QGL classes themselves; on Qt 6, whose widgets have no QGL classes, GLViewport is an
// OpenGL widget that puts back what the viewport uses of QGLWidget. Nothing else in the program
// asks which Qt it is built with.

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTextStream>
#include <QtGlobal>

#include <functional>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)

#include <QGLFramebufferObject>
#include <QGLShaderProgram>
#include <QGLWidget>

using GLViewport = QGLWidget;
using ShaderProgram = QGLShaderProgram;
using ShaderStage = QGLShader;
using FramebufferObject = QGLFramebufferObject;

#else

#include <QFont>
#include <QImage>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>

// Made while the viewport's context is current, as the Qt 5 class is; the context argument
// keeps the one way of making a program both builds share.
class ShaderProgram : public QOpenGLShaderProgram
{
public:
    explicit ShaderProgram(QObject* parent = nullptr);
    ShaderProgram(const QOpenGLContext* context, QObject* parent);
};
using ShaderStage = QOpenGLShader;
using FramebufferObject = QOpenGLFramebufferObject;

class GLViewport : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit GLViewport(QWidget* parent = nullptr);

    // Draws the frame and has the window show it before returning, as QGLWidget does: the
    // toolkit composes the window, and signals frameSwapped() once it has. Only a widget on
    // screen draws.
    void updateGL();
    // Text at (x, y), the left end of its base line in widget coordinates, in the current GL
    // colour; the GL state around it is left as it was.
    void renderText(int x, int y, const QString& text, const QFont& font = QFont());
    // The last frame drawn, as it stands in the widget's framebuffer; nothing is drawn for it.
    QImage grabFrameBuffer();

private:
    bool waitingForFrame = false;
};

#endif

#include <QIconEngine>

namespace glcompat {

// An icon engine whose pictures come in the sizes given, whichever the engine draws; Qt 6 dropped
// the const of availableSizes.
class SizedIconEngine : public QIconEngine
{
public:
    explicit SizedIconEngine(const QList<QSize>& sizes)
        : sizes(sizes)
    {
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) const override { return sizes; }
#else
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes; }
#endif

private:
    QList<QSize> sizes;
};

// Whether the toolkit draws the window itself with GLSL, so that a GL without it can show no
// window with a viewport at all (Qt 6).
constexpr bool toolkitDrawsWithGlsl = QT_VERSION >= QT_VERSION_CHECK(6, 0, 0);

// Has the stream read and write UTF-8, as Qt 6 always does; Qt 5 would take the locale's encoding.
inline void useUtf8(QTextStream& stream)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    stream.setCodec("UTF-8");
#else
    stream.setEncoding(QStringConverter::Utf8);
#endif
}

// Where a mouse event happened, in the receiving widget's coordinates.
inline QPointF pointerPosition(const QMouseEvent& event)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    return event.localPos();
#else
    return event.position();
#endif
}

// The default format of the viewports made after it: double-buffered RGBA with depth (on Qt 6
// in a compatibility-profile context, which keeps the fixed-function calls).
void setDefaultViewportFormat();
// What a format holds of that set-up.
struct FormatSetup {
    bool doubleBuffer = false;
    bool depth = false;
    bool fixedFunction = false; // not a core-profile context, which has no fixed-function calls
};
FormatSetup defaultFormatSetup();
FormatSetup formatSetup(const GLViewport& viewport);
// Has `presented` called each time one of the viewport's frames reaches the screen, until
// `context` goes: on Qt 5 as the paint event that swaps the buffers ends, on Qt 6 once the
// window has been composed with the frame.
void whenFramePresented(GLViewport* viewport, QObject* context, const std::function<void()>& presented);
// The viewport's context as the toolkit's general OpenGL classes see it.
QOpenGLContext* contextHandle(GLViewport& viewport);
// Whether this system can give OpenGL at all.
bool hasOpenGL();
// An image in the bytes and row order glTexImage2D takes: RGBA, bottom row first.
QImage convertToGLFormat(const QImage& image);
// Whether the window can be shown. Where the toolkit draws the window with GLSL, a context of the
// viewport's format is asked for it first: without it, the capability line goes to standard
// output, a warning box explains, and the answer is no.
bool windowCanBeShown();

} // namespace glcompat

#endif
