#include "glwidget.h"

#include "assets.h"
#include "mainwindow.h"
#include "object.h"
#include "shaderedit.h"
#include "uniforms.h"

#include <QFile>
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

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

const float frustumHalfHeight = float(0.1 * std::tan(22.5 * M_PI / 180.0));

GLWidget::GLWidget(Window* window, const char* shader, const char* tex2D, const char* cubePrefix,
                   QWidget* parent)
    : GLViewport(parent)
    , window(window)
{
    userUniforms = new UniformTable(this);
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
    // takes the widget's size before the context is made current.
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

// Before GLSL 3.30 the compiler reads "#line N" as "the next line is N + 1"; from 3.30 on, and in
// every ES version, as "the next line is N".
bool lineDirectiveNamesNextLine(const QByteArray& versionLine)
{
    const QList<QByteArray> words = versionLine.mid(8).simplified().split(' ');
    const int version = words.value(0).toInt();
    return version >= 330 || version == 100 || words.value(1) == "es";
}

// Prepares a stage's text for the compiler. The toolkit's shader class puts three lines of its own after any leading
// #version and #extension lines; a #line directive at that point keeps the compiler's line numbers
// those of the user's text. (Mesa's preprocessor always reads "#line N" as "the next line is N", so
// before GLSL 3.30 its own messages, such as those of #error, name the line above the user's.)
// Mesa's shader cache keys a compiled shader by its text alone and reports a text it has linked
// before as compiled in any stage: a comment naming the stage makes the text the stage's own.
QByteArray compilerSource(const QByteArray& source, int type)
{
    const QByteArray stageComment = type == 1 ? "// vertex stage\n" : "// fragment stage\n";
    int headerLength = 0;
    int headerLines = 0;
    while (headerLength < source.size() && source[headerLength] == '#'
           && (source.mid(headerLength, 8) == "#version" || source.mid(headerLength, 10) == "#extension")) {
        const int lineEnd = source.indexOf('\n', headerLength);
        if (lineEnd < 0)
            return source + "\n" + stageComment; // nothing follows the header
        headerLength = lineEnd + 1;
        ++headerLines;
    }
    const int firstUserLine = headerLines + 1;
    const bool namesNextLine = source.startsWith("#version")
        && lineDirectiveNamesNextLine(source.left(source.indexOf('\n')));
    const int lineNumber = namesNextLine ? firstUserLine : firstUserLine - 1;
    return source.left(headerLength) + stageComment + "#line " + QByteArray::number(lineNumber) + "\n"
        + source.mid(headerLength);
}
} // namespace

bool GLWidget::addStage(ShaderProgram& build, int type, bool fromEditor, const QByteArray& path)
{
    const auto stage = ShaderStage::ShaderType(type);
    bool added = false;
    QString log;
    buildSources[type].clear();
    if (fromEditor) {
        const QByteArray source = window->shaderEdit->getShader(type)->toUtf8();
        buildSources[type] = source;
        added = build.addShaderFromSourceCode(stage, compilerSource(source, type));
        log = build.log();
    } else {
        // A file that cannot be read is named in the log, with the system's reason.
        const Catalogue::ShaderFile file = Catalogue::readShaderFile(path);
        if (file.status == Catalogue::ShaderFile::Status::Read) {
            buildSources[type] = file.bytes;
            added = build.addShaderFromSourceCode(stage, compilerSource(file.bytes, type));
            log = build.log();
        } else if (file.status == Catalogue::ShaderFile::Status::TooLarge) {
            log = file.tooLarge;
        } else {
            log = "Cannot read " + QFile::decodeName(path) + ": " + file.reason;
        }
    }
    const bool vertex = type == 1;
    if (added) {
        appendToPane(vertex ? "Vertex shader compiled OK." : "Fragment shader compiled OK.",
                     {type, PaneMark::Role::Passed});
    } else {
        appendFailureToPane(vertex ? "Failed to add vertex shader:" : "Failed to add fragment shader:", type);
        appendToPane(log, {type, PaneMark::Role::Log});
    }
    return added;
}

bool GLWidget::linkProgram(ShaderProgram& build)
{
    if (build.link()) {
        appendToPane("shader program : linking OK.", {PaneMark::program, PaneMark::Role::Passed},
                     buildEndAnchor);
        return true;
    }
    appendFailureToPane("Failed at linking fragment shader and vertex shader together", PaneMark::program);
    appendToPane(build.log(), {PaneMark::program, PaneMark::Role::Log});
    return false;
}

void GLWidget::reportStageFailure()
{
    // The stages' own lines name the failure first; this line says what is drawn meanwhile.
    appendToPane(program ? "Not linked: a stage failed. The last program that linked is still drawn."
                         : "Not linked: a stage failed.",
                 {PaneMark::program, PaneMark::Role::NotLinked});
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

namespace {
const int markStageProperty = QTextFormat::UserProperty;
const int markRoleProperty = QTextFormat::UserProperty + 1;
} // namespace

QTextBlockFormat PaneMark::format() const
{
    QTextBlockFormat format;
    format.setProperty(markStageProperty, stage);
    format.setProperty(markRoleProperty, int(role));
    return format;
}

PaneMark PaneMark::of(const QTextBlock& paragraph)
{
    const QTextBlockFormat format = paragraph.blockFormat();
    return {format.intProperty(markStageProperty), Role(format.intProperty(markRoleProperty))};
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
    // The pane's last word, scrolled into view.
    QTextCursor end(window->compileOutput->document());
    end.movePosition(QTextCursor::End);
    window->compileOutput->setTextCursor(end);
    window->compileOutput->ensureCursorVisible();
}

void GLWidget::appendFailureToPane(const QString& line, int stage)
{
    appendToPane(line, {stage, PaneMark::Role::Failed}, paneShowsFailure ? QString() : firstFailureAnchor);
    paneShowsFailure = true;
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

    // Each build has a program object of its own; the program drawn is replaced only by one that
    // links, so a typo never takes the picture away.
    auto build = std::make_unique<ShaderProgram>(context(), nullptr);

    const QByteArray fragmentPath = Catalogue::shaderStagePath(*shaderName, 2);
    const QByteArray vertexPath = Catalogue::shaderStagePath(*shaderName, 1);

    window->compileOutput->clear();
    paneShowsFailure = false;
    appendToPane("Compile output:\n", {PaneMark::program, PaneMark::Role::Heading});
    const bool fragmentAdded = addStage(*build, 2, window->shaderEdit->fragmentEdited, fragmentPath);
    const bool vertexAdded = addStage(*build, 1, window->shaderEdit->vertexEdited, vertexPath);
    if (!fragmentAdded || !vertexAdded)
        reportStageFailure();
    else if (linkProgram(*build)) {
        takeProgram(build.release());
        userUniforms->programLinked(program->programId(), buildSources[1], buildSources[2]);
    }
    // A build that is not taken is deleted here, while the context is current.
    if (build)
        build->removeAllShaders();
    // The images as they were last loaded, each texture by its own load.
    const QStringList loadFailures = QStringList(tex2DFailure) + cubeFailures;
    for (const QString& line : loadFailures) {
        if (!line.isEmpty())
            appendToPane(line, {PaneMark::program, PaneMark::Role::LoadFailed});
    }
    // A failed build opens on its first failure, not on the tail of the last log.
    window->compileOutput->scrollToAnchor(paneShowsFailure ? firstFailureAnchor : buildEndAnchor);
    window->shaderEdit->markLoggedLines(window->compileOutput->document());
}

void GLWidget::activateShader()
{
    if (!program || !program->bind())
        return;
    program->setUniformValue("Time", time);
    program->setUniformValue("TexCube", GLint(0));
    program->setUniformValue("Tex2D", GLint(1));
    userUniforms->apply();
}

void GLWidget::deactivateShader()
{
    if (program)
        program->release();
}

// --- Textures ----------------------------------------------------------------------------------

namespace {
GLint maxTextureSize(GLenum limit)
{
    GLint size = 0;
    glGetIntegerv(limit, &size);
    return size;
}

// Loads an image from a byte path as RGBA bytes. An image the GL cannot hold is treated like an
// unreadable one. The decoded picture is the only copy: converted and flipped in place where the
// toolkit can (a 32-bit picture), or else dropped as soon as its converted copy exists.
QImage topRowFirst(const QByteArray& path, GLint maxSize, QString* failure)
{
    return Catalogue::readAssetImage(path, maxSize, failure).convertToFormat(QImage::Format_RGBA8888);
}

QImage bottomRowFirst(const QByteArray& path, GLint maxSize, QString* failure)
{
    return topRowFirst(path, maxSize, failure).mirrored();
}

void setSamplingParameters(GLenum target)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void uploadImage(GLenum target, const QImage& image)
{
    glTexImage2D(target, 0, 3, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.isNull() ? nullptr : image.bits());
}

GLenum faceTarget(Catalogue::CubeFace::Side side)
{
    switch (side) {
    case Catalogue::CubeFace::Front:
        return GL_TEXTURE_CUBE_MAP_POSITIVE_Z;
    case Catalogue::CubeFace::Back:
        return GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    case Catalogue::CubeFace::Up:
        return GL_TEXTURE_CUBE_MAP_POSITIVE_Y;
    case Catalogue::CubeFace::Down:
        return GL_TEXTURE_CUBE_MAP_NEGATIVE_Y;
    case Catalogue::CubeFace::Left:
        return GL_TEXTURE_CUBE_MAP_NEGATIVE_X;
    case Catalogue::CubeFace::Right:
        break;
    }
    return GL_TEXTURE_CUBE_MAP_POSITIVE_X;
}
} // namespace

void GLWidget::loadTexture2D()
{
    // Bottom row first, so t = 0 is the bottom edge of the picture.
    const QByteArray path = tex2DPath->toLatin1();
    QString failure;
    const QImage image = bottomRowFirst(path, maxTextureSize(GL_MAX_TEXTURE_SIZE), &failure);
    tex2DFailure = loadFailureLine(path, failure);
    glGenTextures(1, &texture2D);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture2D);
    setSamplingParameters(GL_TEXTURE_2D);
    uploadImage(GL_TEXTURE_2D, image);
    glDisable(GL_TEXTURE_2D);
}

void GLWidget::loadCubeMap()
{
    const GLint maxSize = maxTextureSize(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    glGenTextures(1, &cubeTexture);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeTexture);
    cubeFailures.clear();
    for (const Catalogue::CubeFace& face : Catalogue::cubeFaces) {
        // Cube faces are specified top row first.
        const QByteArray path = Catalogue::cubeFacePath(texCubePath->toLatin1(), face);
        QString failure;
        const QImage image = topRowFirst(path, maxSize, &failure);
        if (!failure.isEmpty())
            cubeFailures << loadFailureLine(path, failure);
        setSamplingParameters(GL_TEXTURE_CUBE_MAP);
        uploadImage(faceTarget(face.side), image);
    }
    glDisable(GL_TEXTURE_CUBE_MAP);
}

void GLWidget::reloadTexture2D()
{
    makeCurrent();
    glDeleteTextures(1, &texture2D);
    loadTexture2D();
}

void GLWidget::reloadCubeMap()
{
    makeCurrent();
    glDeleteTextures(1, &cubeTexture);
    loadCubeMap();
}

QList<QByteArray> GLWidget::textureFiles() const
{
    QList<QByteArray> files{Catalogue::assetImageFile(tex2DPath->toLatin1())};
    for (const Catalogue::CubeFace& face : Catalogue::cubeFaces)
        files << Catalogue::cubeFacePath(texCubePath->toLatin1(), face);
    return files;
}

QString GLWidget::loadFailureLine(const QByteArray& path, const QString& failure)
{
    return failure.isEmpty() ? QString() : "Cannot load " + QString::fromLatin1(path) + ": " + failure;
}

void GLWidget::initializeGL()
{
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    initShaderAndTextures();
}

void GLWidget::initShaderAndTextures()
{
    makeCurrent();
    // The textures first: the build's pane ends with the lines of the images that did not load.
    // Nothing refers to the textures of the previous call any more.
    const GLuint previous[] = {texture2D, cubeTexture};
    glDeleteTextures(2, previous);
    loadTexture2D();
    loadCubeMap();
    reloadShader();

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

// --- Frame -------------------------------------------------------------------------------------

void GLWidget::paintEvent(QPaintEvent* event)
{
    GLViewport::paintEvent(event);
}

void GLWidget::drawLightMarker()
{
    glPushMatrix();
    glRotatef(float(lightYaw), 0.0f, 1.0f, 0.0f);
    glRotatef(float(lightPitch), 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, float(-lightDistance));

    glDisable(GL_LIGHTING);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);

    glPointSize(10.0f);
    glBegin(GL_POINTS);
    glColor3f(1.0f, 1.0f, 1.0f);
    glVertex4f(0.0f, 0.0f, 1.0f, 1.0f);
    glEnd();

    // Given in the light frame, the light stands exactly where its marker is drawn.
    const GLfloat diffuse[] = {0.7f, 0.3f, 0.3f, 1.0f};
    const GLfloat position[] = {0.0f, 0.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
}

void GLWidget::bindTextures()
{
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeTexture);
    // The cube map turns with the camera and the light together.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glRotatef(float(camYaw + lightYaw), 0.0f, 1.0f, 0.0f);
    glRotatef(float(camPitch + lightPitch), 1.0f, 0.0f, 0.0f);

    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture2D);
    glMatrixMode(GL_MODELVIEW);
}

namespace {
// The material of the cube and the sphere: the GL's defaults, so that no colour or shine of an
// object drawn before carries over. Ambient and diffuse follow the colour (colour tracking is on).
void setDefaultMaterial()
{
    const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
}
} // namespace

void GLWidget::drawObject()
{
    switch (objectIndex) {
    case 1:
        setDefaultMaterial();
        drawCube();
        break;
    case 2: {
        setDefaultMaterial();
        Sphere sphere(1.0f, 20, 40);
        sphere.draw(program);
        break;
    }
    case 0:
        drawTeapot();
        break;
    default:
        break;
    }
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

void GLWidget::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);

    const double aspect = double(width()) / double(height());
    const float w = float(aspect * double(frustumHalfHeight));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-w, w, -frustumHalfHeight, frustumHalfHeight, 0.1, 1000.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, float(-camDistance));
    glRotatef(float(camPitch), 1.0f, 0.0f, 0.0f);
    glRotatef(float(camYaw), 0.0f, 1.0f, 0.0f);

    // The marker is drawn by the fixed-function pipeline.
    deactivateShader();
    drawLightMarker();
    bindTextures();
    activateShader();
    glEnable(GL_LIGHTING);
    drawObject();
    deactivateShader();
    drawHint();
}

QString GLWidget::usageText()
{
    const char* const lines[] = {
        "Keys :",
        "CTRL + T : toggle the shader edit area",
        "F5 : reload the current shader( or the edited one in the edit area",
        "C : cycle between the displayed objects (Cube,Sphere,teapot)",
        "W : toggle wireframe mode",
        "H : get this help",
        "Q : exit this application",
        "SPACE : pause or resume the clock",
        "==================================",
        "Mouse :",
        "Left Mouse Drag = rotate camera",
        "Middle Mouse Scroll = zoom camera",
        "Right Mouse Drag = rotate light source and cube map",
        "==================================",
        "Please note that in shader edit mode, you can",
        "use all the copy/paste/cut functions as expected",
        "and CTRL + S saves your work to the shader files;",
        "files changed on disk are loaded again at once.",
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

// --- Cube and teapot ---------------------------------------------------------------------------

void drawCube()
{
    struct Corner {
        GLint s, t;
        GLint x, y, z;
    };
    struct Face {
        GLfloat nx, ny, nz;
        Corner corners[4];
    };
    // Every face winds counter-clockwise seen from outside.
    static const Face faces[] = {
        {0, 0, -1, {{0, 1, 5, -5, -5}, {1, 1, -5, -5, -5}, {1, 0, -5, 5, -5}, {0, 0, 5, 5, -5}}},  /* -Z */
        {0, 0, 1, {{0, 0, -5, -5, 5}, {1, 0, 5, -5, 5}, {1, 1, 5, 5, 5}, {0, 1, -5, 5, 5}}},       /* +Z */
        {1, 0, 0, {{0, 1, 5, 5, -5}, {1, 1, 5, 5, 5}, {1, 0, 5, -5, 5}, {0, 0, 5, -5, -5}}},       /* +X */
        {-1, 0, 0, {{0, 0, -5, -5, -5}, {1, 0, -5, -5, 5}, {1, 1, -5, 5, 5}, {0, 1, -5, 5, -5}}},  /* -X */
        {0, 1, 0, {{0, 0, -5, 5, 5}, {0, 1, 5, 5, 5}, {1, 1, 5, 5, -5}, {1, 0, -5, 5, -5}}},       /* +Y */
        {0, -1, 0, {{0, 0, -5, -5, -5}, {0, 1, 5, -5, -5}, {1, 1, 5, -5, 5}, {1, 0, -5, -5, 5}}},  /* -Y */
    };
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
        glNormal3f(face.nx, face.ny, face.nz);
        for (const Corner& c : face.corners) {
            glTexCoord2i(c.s, c.t);
            glVertex3i(c.x, c.y, c.z);
        }
    }
    glEnd();
}

namespace {
void setTeapotMaterial()
{
    const GLfloat specular[] = {1.0f, 0.980392f, 0.549020f, 1.0f};
    const GLfloat colour[] = {0.929524f, 0.796542f, 0.178823f};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 15.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glColor3fv(colour);
}

void enableTeapotArrays(bool setPointers)
{
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (setPointers) {
        glNormalPointer(GL_FLOAT, 0, teapotNormals);
        glVertexPointer(3, GL_FLOAT, 0, teapotVertices);
    }
}

void disableTeapotArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Issues the runs from the client index array, or from a bound element buffer by byte offset.
void drawTeapotRuns(bool fromElementBuffer)
{
    int first = 0;
    for (int run = 0; run < teapotRunCount; ++run) {
        const TeapotRun& r = teapotRuns[run];
        const void* indices = fromElementBuffer
            ? reinterpret_cast<const void*>(uintptr_t(first) * sizeof(unsigned short)) // buffer offset
            : static_cast<const void*>(teapotIndices + first);
        glDrawElements(r.mode, r.count, GL_UNSIGNED_SHORT, indices);
        first += r.count;
    }
}
} // namespace

void drawTeapot()
{
    setTeapotMaterial();
    enableTeapotArrays(true);
    drawTeapotRuns(false);
    disableTeapotArrays();
}

GLuint createTeapotDL()
{
    const GLuint list = glGenLists(1);
    if (list == 0)
        return 0;
    // Client-array state is not recorded in a display list: it is set before the list opens.
    enableTeapotArrays(true);
    glNewList(list, GL_COMPILE);
    setTeapotMaterial();
    drawTeapotRuns(false);
    glEndList();
    disableTeapotArrays();
    return list;
}

void drawTeapotVBO()
{
    setTeapotMaterial();
    enableTeapotArrays(false);
    drawTeapotRuns(true);
    disableTeapotArrays();
}
