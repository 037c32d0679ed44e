#include "glwidget.h"

#include "assets.h"
#include "mainwindow.h"
#include "model.h"
#include "programbuild.h"
#include "shaderedit.h"
#include "uniforms.h"

#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

GLWidget::GLWidget(Window* window, const char* shader, const char* tex2D, const char* cubePrefix,
                   QWidget* parent)
    : GLViewport(parent)
    , window(window)
{
    userUniforms = new UniformTable(this);
    renderer.setFrameUniforms = [this](const FrameScene&) { userUniforms->apply(); };
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &GLWidget::updateTime);
    timer->start(100);
    shaderName = new QString(QString::fromLatin1(shader));
    tex2DPath = new QString(QString::fromLatin1(tex2D));
    texCubePath = new QString(QString::fromLatin1(cubePrefix));
}

GLWidget::~GLWidget()
{
    timer->stop();
    makeCurrent();
    model.reset();
    if (program)
        program->removeAllShaders();
    delete timer;
    delete program;
    const GLuint textures[] = {texture2D, cubeTexture};
    glDeleteTextures(2, textures);
    delete texCubePath;
    delete shaderName;
    delete tex2DPath;
}

QSize GLWidget::sizeHint() const
{
    return QSize(640, 480);
}

QSize GLWidget::minimumSizeHint() const
{
    return QSize(50, 50);
}

void GLWidget::resizeEvent(QResizeEvent* event)
{
    // A hidden widget's native window keeps its first size (the toolkit's default, 100 x 30) until
    // the widget is shown, but the resize event that comes with the showing makes the context
    // current first. Mesa's software driver sizes the buffers then, and looks at the window again
    // only after a swap: the first frame would be drawn into a 100 x 30 corner. The native window
    // takes the widget's size before the context is made current. This acts on Qt 5 alone, whose
    // viewport is a native window of its own: a Qt 6 QOpenGLWidget has no window handle (null
    // here) and draws into a framebuffer object of the widget's size.
    QWindow* native = windowHandle();
    if (native && native->size() != event->size())
        native->resize(event->size());
    GLViewport::resizeEvent(event);
}

void GLWidget::resizeGL(int width, int height)
{
    glViewport(0, 0, width, height);
}

void GLWidget::updateTime()
{
    if (clockPaused)
        return;
    time = float(double(time) + 0.1);
    emit clockChanged();
    updateGL();
}

void GLWidget::setClockRunning(bool running)
{
    if (running == !clockPaused)
        return;
    clockPaused = !running;
    emit clockChanged();
}

void GLWidget::toggleClock()
{
    setClockRunning(clockPaused);
}

void GLWidget::setTime(float seconds)
{
    time = seconds;
    emit clockChanged();
    updateGL();
}

// --- Mouse -------------------------------------------------------------------------------------

void GLWidget::recordPointer(const QPointF& position)
{
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    mouseX = position.x() / double(width());
    mouseY = (double(height()) - position.y()) / double(height());
}

void GLWidget::recordPointerAndDeltas(const QPointF& position)
{
    recordPointer(position);
    mouseDX = mouseX - lastMouseX;
    mouseDY = mouseY - lastMouseY;
}

namespace {
// Sets the flag paired with the value to 1, when one is; the others keep theirs.
template <typename Value>
void raiseFlagOf(Value value, std::initializer_list<std::pair<Value, int*>> flags)
{
    for (const auto& [paired, flag] : flags) {
        if (value == paired) {
            *flag = 1;
            return;
        }
    }
}
} // namespace

void GLWidget::classifyModifiers(Qt::KeyboardModifiers modifiers)
{
    raiseFlagOf<Qt::KeyboardModifiers>(
        modifiers, {{Qt::ShiftModifier, &shiftKey}, {Qt::ControlModifier, &ctrlKey}, {Qt::AltModifier, &altKey}});
}

// Shift gives row 1, Control row 2, no modifier row 0; Alt alone gives no row (-1).
int GLWidget::modifierRow() const
{
    if (shiftKey == 1)
        return 1;
    if (ctrlKey == 1)
        return 2;
    return altKey == 0 ? 0 : -1;
}

void GLWidget::clearDragState()
{
    mouseMode = 10;
    leftButton = middleButton = rightButton = 0;
    shiftKey = ctrlKey = altKey = 0;
}

void GLWidget::mousePressEvent(QMouseEvent* event)
{
    raiseFlagOf<Qt::MouseButtons>(event->buttons(), {{Qt::LeftButton, &leftButton},
                                                     {Qt::MiddleButton, &middleButton},
                                                     {Qt::RightButton, &rightButton}});

    classifyModifiers(event->modifiers());

    // Modes are 1 + 3 * modifier row + button column; the last button flag that holds wins.
    const int row = modifierRow();
    if (row >= 0) {
        if (leftButton == 1)
            mouseMode = 1 + 3 * row;
        if (middleButton == 1)
            mouseMode = 2 + 3 * row;
        if (rightButton == 1)
            mouseMode = 3 + 3 * row;
    }

    // A press only marks where the drag starts; the deltas keep their last values.
    recordPointer(glcompat::pointerPosition(*event));
    // Keys go to the window through the viewport, not to the editor clicked before.
    setFocus(Qt::MouseFocusReason);
}

void GLWidget::mouseMoveEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    recordPointerAndDeltas(glcompat::pointerPosition(*event));
    if (mouseMode == 1) {
        camYaw += 50.0 * mouseDX;
        camPitch -= 50.0 * mouseDY;
        updateGL();
    } else if (mouseMode == 3) {
        lightYaw += 50.0 * mouseDX;
        lightPitch -= 50.0 * mouseDY;
        updateGL();
    }
}

void GLWidget::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    clearDragState();
}

void GLWidget::wheelEvent(QWheelEvent* event)
{
    middleButton = 1;
    classifyModifiers(event->modifiers());
    // The wheel is the middle button's column.
    const int row = modifierRow();
    if (row >= 0)
        mouseMode = 2 + 3 * row;

    recordPointerAndDeltas(QPointF(event->position().toPoint()));

    // Only the sign counts; a horizontal wheel steps like a vertical one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta != 0 && (mouseMode == 2 || mouseMode == 8)) {
        const double step = delta > 0 ? 2.0 : -2.0;
        if (mouseMode == 2)
            camDistance += step;
        else
            lightDistance -= step;
        updateGL();
    }
    clearDragState();
}

// --- Shader program ----------------------------------------------------------------------------

namespace {
// An empty name, or one holding a space, can never be a whole name of the list.
bool isSearchableName(const char* extension)
{
    return extension && extension[0] != '\0' && !std::strchr(extension, ' ');
}
} // namespace

int GLWidget::extensionListHas(const char* list, const char* extension)
{
    if (!list || !isSearchableName(extension))
        return 0;
    const size_t length = std::strlen(extension);
    const char* start = list;
    while (const char* found = std::strstr(start, extension)) {
        const char* end = found + length;
        // A name starts the list or follows a space. Checking against the search position instead
        // would take "GL_AGL_A" for a list holding GL_A.
        if ((found == list || found[-1] == ' ') && (*end == ' ' || *end == '\0'))
            return 1;
        start = end;
    }
    return 0;
}

int GLWidget::isExtensionSupported(const char* extension)
{
    if (!isSearchableName(extension))
        return 0; // without asking OpenGL
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensionListHas(list, extension);
}

namespace {
// Names of the pane lines that a finished build scrolls to.
const QString firstFailureAnchor = QStringLiteral("first-failure");
const QString buildEndAnchor = QStringLiteral("build-end");

bool reportMissingCapability(bool present, const char* message)
{
    if (!present) {
        std::fputs(message, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    return present;
}

} // namespace

StageSource GLWidget::stageSource(int type) const
{
    StageSource source;
    source.path = Catalogue::shaderStagePath(*shaderName, type);
    source.fromText = type == 1 ? window->shaderEdit->vertexEdited : window->shaderEdit->fragmentEdited;
    if (source.fromText)
        source.text = window->shaderEdit->getShader(type)->toUtf8();
    return source;
}

void GLWidget::takeProgram(ShaderProgram* linked)
{
    // Called with the context current: the old program object is deleted in it.
    if (program) {
        program->release();
        program->removeAllShaders();
    }
    delete program;
    program = linked;
}

void GLWidget::appendToPane(const QString& text, const PaneMark& mark, const QString& anchor)
{
    // Plain text: a compiler log or a file name may hold what looks like markup.
    QTextDocument* pane = window->compileOutput->document();
    QTextCursor cursor(pane);
    cursor.movePosition(QTextCursor::End);
    // The paragraphs that the text's own line breaks start take the mark too.
    if (pane->isEmpty())
        cursor.setBlockFormat(mark.format());
    else
        cursor.insertBlock(mark.format(), QTextCharFormat());
    QTextCharFormat format;
    if (!anchor.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorNames({anchor});
    }
    cursor.insertText(text, format);
}

void GLWidget::appendPaneNote(const QString& text, int stage)
{
    appendToPane(text, {stage, PaneMark::Role::Note});
    scrollPaneToEnd();
}

void GLWidget::showModelLine(const QString& text)
{
    QTextDocument* pane = window->compileOutput->document();
    if (PaneMark::of(pane->lastBlock()).role == PaneMark::Role::Model) {
        QTextCursor last(pane->lastBlock());
        last.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        last.insertText(text);
    } else {
        appendToPane(text, {PaneMark::program, PaneMark::Role::Model});
    }
    scrollPaneToEnd();
}

// The pane's last word, scrolled into view.
void GLWidget::scrollPaneToEnd()
{
    QTextCursor end(window->compileOutput->document());
    end.movePosition(QTextCursor::End);
    window->compileOutput->setTextCursor(end);
    window->compileOutput->ensureCursorVisible();
}

void GLWidget::appendReportToPane(const QVector<PaneParagraph>& paragraphs)
{
    for (const PaneParagraph& paragraph : paragraphs) {
        const PaneMark::Role role = paragraph.mark.role;
        QString anchor;
        if (role == PaneMark::Role::Failed && !paneShowsFailure)
            anchor = firstFailureAnchor;
        else if (role == PaneMark::Role::Passed && paragraph.mark.stage == PaneMark::program)
            anchor = buildEndAnchor;
        appendToPane(paragraph.text, paragraph.mark, anchor);
        paneShowsFailure = paneShowsFailure || role == PaneMark::Role::Failed;
    }
}

void GLWidget::reloadShader()
{
    makeCurrent();
    if (!reportMissingCapability(glcompat::hasOpenGL(), "This program requires OpenGL")
        || !reportMissingCapability(ShaderProgram::hasOpenGLShaderPrograms(context()),
                                    "This program requires OpenGL support for GLSL")
        || !reportMissingCapability(isExtensionSupported("GL_ARB_multitexture"),
                                    "This program requires OpenGL support for mutlitexture"))
        return;

    window->compileOutput->clear();
    paneShowsFailure = false;
    appendReportToPane(buildProgram());
    // The images as they were last loaded, each texture by its own load.
    for (const QString& line : renderer.loadFailureLines())
        appendToPane(line, {PaneMark::program, PaneMark::Role::LoadFailed});
    // A failed build opens on its first failure, not on the tail of the last log.
    window->compileOutput->scrollToAnchor(paneShowsFailure ? firstFailureAnchor : buildEndAnchor);
    window->shaderEdit->markLoggedLines(window->compileOutput->document());
}

QVector<PaneParagraph> GLWidget::buildProgram()
{
    // Each build has a program object of its own; the program drawn is replaced only by one that
    // links, so a typo never takes the picture away.
    ToolkitProgramBuild build(std::make_unique<ShaderProgram>(context(), nullptr));
    const StageSource vertex = stageSource(1);
    const StageSource fragment = stageSource(2);
    const BuildReport report = Renderer::buildProgram(build, vertex, fragment, program != nullptr);
    if (report.linked) {
        takeProgram(build.take());
        userUniforms->programLinked(program->programId(), vertex, fragment);
    }
    return report.paragraphs;
}

void GLWidget::activateShader()
{
    renderer.activateProgram(frameScene());
}

void GLWidget::deactivateShader()
{
    Renderer::releaseProgram(frameScene().program);
}

// --- Textures ----------------------------------------------------------------------------------

void GLWidget::reloadTexture2D()
{
    makeCurrent();
    glDeleteTextures(1, &texture2D);
    renderer.loadTexture2D(tex2DPath->toLatin1(), &texture2D);
}

void GLWidget::reloadCubeMap()
{
    makeCurrent();
    glDeleteTextures(1, &cubeTexture);
    renderer.loadCubeMap(texCubePath->toLatin1(), &cubeTexture);
}

QList<QByteArray> GLWidget::textureFiles() const
{
    QList<QByteArray> files{Catalogue::assetImageFile(tex2DPath->toLatin1())};
    for (const Catalogue::CubeFace& face : Catalogue::cubeFaces)
        files << Catalogue::cubeFacePath(texCubePath->toLatin1(), face);
    return files;
}

void GLWidget::initializeGL()
{
    initShaderAndTextures();
}

void GLWidget::initShaderAndTextures()
{
    makeCurrent();
    // The textures first: the build's pane ends with the lines of the images that did not load.
    // Nothing refers to the textures of the previous call any more.
    const GLuint previous[] = {texture2D, cubeTexture};
    glDeleteTextures(2, previous);
    renderer.loadTexture2D(tex2DPath->toLatin1(), &texture2D);
    renderer.loadCubeMap(texCubePath->toLatin1(), &cubeTexture);
    reloadShader();
    Renderer::setUpFixedState();
}

// --- Frame -------------------------------------------------------------------------------------

void GLWidget::paintEvent(QPaintEvent* event)
{
    GLViewport::paintEvent(event);
}

FrameScene GLWidget::frameScene() const
{
    FrameScene scene;
    scene.camDistance = camDistance;
    scene.camYaw = camYaw;
    scene.camPitch = camPitch;
    scene.lightDistance = lightDistance;
    scene.lightYaw = lightYaw;
    scene.lightPitch = lightPitch;
    scene.wireframe = wireframe;
    scene.objectIndex = objectIndex;
    scene.time = time;
    scene.program = program ? program->programId() : 0;
    scene.cubeTexture = cubeTexture;
    scene.texture2D = texture2D;
    scene.model = model.get();
    return scene;
}

namespace {

const char* const hintText = "Press \"h\" for help";

// The hint as an image of white text on a transparent ground, painted by the CPU.
QImage hintImage(qreal pixelRatio)
{
    const QFont font;
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(QString::fromLatin1(hintText)) + 2, metrics.height());
    QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(0, metrics.ascent(), QString::fromLatin1(hintText));
    return image;
}

} // namespace

// The same text as renderText draws, with the OpenGL 1.1 fixed-function pipeline only: an image
// painted by the CPU and put on the frame with glDrawPixels, its baseline where renderText puts it.
void GLWidget::drawHintWithoutShaders()
{
    const qreal pixelRatio = devicePixelRatioF();
    const QImage image = glcompat::convertToGLFormat(hintImage(pixelRatio));
    const int descent = QFontMetrics(QFont()).descent();

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (const GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
        glActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); // convertToGLFormat gives straight alpha
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width() * pixelRatio, 0.0, height() * pixelRatio, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glRasterPos2d(10.0 * pixelRatio, (10.0 - descent) * pixelRatio);
    glDrawPixels(image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    glActiveTexture(GL_TEXTURE1);
}

void GLWidget::drawHint()
{
    // The toolkit's text drawing goes through its paint engine, which draws with GLSL programs of
    // its own and calls OpenGL 2.0 functions: without them it can crash in the driver.
    if (!ShaderProgram::hasOpenGLShaderPrograms(context()) || format().majorVersion() < 2) {
        drawHintWithoutShaders();
        return;
    }
    // The text overlay restores the texture matrix of the active unit; with unit 1 active it
    // would pop the wrong stack, so unit 0 is active around it.
    // The text is drawn as triangles: in wireframe they would come out as outlines.
    glActiveTexture(GL_TEXTURE0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The overlay draws in the current colour, which the object may have set.
    glColor3f(1.0f, 1.0f, 1.0f);
    renderText(10, height() - 10, hintText, QFont());
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    glActiveTexture(GL_TEXTURE1);
}

QImage GLWidget::picture()
{
    makeCurrent();
    const qreal ratio = devicePixelRatioF();
    return renderer.renderImage(frameScene(), QSize(qRound(width() * ratio), qRound(height() * ratio)));
}

void GLWidget::paintGL()
{
    renderer.drawFrame(frameScene(), double(width()) / double(height()));
    drawHint();
}

QString GLWidget::usageText()
{
    const char* const lines[] = {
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
        "==================================",
        "Mouse :",
        "Left Mouse Drag = rotate camera",
        "Middle Mouse Scroll = zoom camera",
        "Right Mouse Drag = rotate light source and cube map",
        "==================================",
        "Please note that in shader edit mode, you can",
        "use all the copy/paste/cut functions as expected",
        "and CTRL + S saves your work to the shader files;",
        "files changed on disk are loaded again within a second.",
    };
    QString text;
    for (const char* line : lines)
        text += QString::fromLatin1(line) + '\n';
    return text;
}

void GLWidget::Usage()
{
    QMessageBox::information(window, "Help", usageText(), QMessageBox::Ok, QMessageBox::NoButton);
}
