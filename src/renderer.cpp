#include "renderer.h"

#include "assets.h"
#include "model.h"
#include "object.h"
#include "teapot.h"

#include <QFile>
#include <QImage>

#include <cmath>

const float frustumHalfHeight = float(0.1 * std::tan(22.5 * M_PI / 180.0));

void Renderer::setUpFixedState()
{
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

// --- Program build -----------------------------------------------------------------------------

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

namespace {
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

// Compiles one stage from its text or its file; a file that cannot be read is named in the log,
// with the system's reason.
bool addStage(ProgramBuild& build, int type, const StageSource& source, QVector<PaneParagraph>* lines)
{
    bool added = false;
    QString log;
    if (source.fromText) {
        added = build.addStage(type, compilerSource(source.text, type));
        log = build.log();
    } else {
        const Catalogue::ShaderFile file = Catalogue::readShaderFile(source.path);
        if (file.status == Catalogue::ShaderFile::Status::Read) {
            added = build.addStage(type, compilerSource(file.bytes, type));
            log = build.log();
        } else if (file.status == Catalogue::ShaderFile::Status::TooLarge) {
            log = file.tooLarge;
        } else {
            log = "Cannot read " + QFile::decodeName(source.path) + ": " + file.reason;
        }
    }
    const bool vertex = type == 1;
    if (added) {
        lines->append({vertex ? "Vertex shader compiled OK." : "Fragment shader compiled OK.",
                       {type, PaneMark::Role::Passed}});
    } else {
        lines->append({vertex ? "Failed to add vertex shader:" : "Failed to add fragment shader:",
                       {type, PaneMark::Role::Failed}});
        lines->append({log, {type, PaneMark::Role::Log}});
    }
    return added;
}

bool linkProgram(ProgramBuild& build, QVector<PaneParagraph>* lines)
{
    if (build.link()) {
        lines->append({"shader program : linking OK.", {PaneMark::program, PaneMark::Role::Passed}});
        return true;
    }
    lines->append({"Failed at linking fragment shader and vertex shader together",
                   {PaneMark::program, PaneMark::Role::Failed}});
    lines->append({build.log(), {PaneMark::program, PaneMark::Role::Log}});
    return false;
}
} // namespace

BuildReport Renderer::buildProgram(ProgramBuild& build, const StageSource& vertex,
                                   const StageSource& fragment, bool programDrawn)
{
    BuildReport report;
    report.paragraphs.append({"Compile output:\n", {PaneMark::program, PaneMark::Role::Heading}});
    const bool fragmentAdded = addStage(build, 2, fragment, &report.paragraphs);
    const bool vertexAdded = addStage(build, 1, vertex, &report.paragraphs);
    if (!fragmentAdded || !vertexAdded) {
        // The stages' own lines name the failure first; this line says what is drawn meanwhile.
        report.paragraphs.append(
            {programDrawn ? "Not linked: a stage failed. The last program that linked is still drawn."
                          : "Not linked: a stage failed.",
             {PaneMark::program, PaneMark::Role::NotLinked}});
    } else {
        report.linked = linkProgram(build, &report.paragraphs);
    }
    return report;
}

void Renderer::activateProgram(const FrameScene& scene) const
{
    if (!scene.program)
        return;
    glUseProgram(scene.program);
    // A name the program does not use has no location, and setting it does nothing.
    glUniform1f(glGetUniformLocation(scene.program, "Time"), scene.time);
    glUniform1i(glGetUniformLocation(scene.program, "TexCube"), 0);
    glUniform1i(glGetUniformLocation(scene.program, "Tex2D"), 1);
    if (setFrameUniforms)
        setFrameUniforms(scene);
}

void Renderer::releaseProgram(GLuint program)
{
    if (program)
        glUseProgram(0);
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

QString loadFailureLine(const QByteArray& path, const QString& failure)
{
    return failure.isEmpty() ? QString() : "Cannot load " + QString::fromLatin1(path) + ": " + failure;
}
} // namespace

void Renderer::loadTexture2D(const QByteArray& path, GLuint* texture)
{
    // Bottom row first, so t = 0 is the bottom edge of the picture.
    QString failure;
    const QImage image = bottomRowFirst(path, maxTextureSize(GL_MAX_TEXTURE_SIZE), &failure);
    tex2DFailure = loadFailureLine(path, failure);
    glGenTextures(1, texture);
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, *texture);
    setSamplingParameters(GL_TEXTURE_2D);
    uploadImage(GL_TEXTURE_2D, image);
    glDisable(GL_TEXTURE_2D);
}

void Renderer::loadCubeMap(const QByteArray& prefix, GLuint* texture)
{
    const GLint maxSize = maxTextureSize(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    glGenTextures(1, texture);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, *texture);
    cubeFailures.clear();
    for (const Catalogue::CubeFace& face : Catalogue::cubeFaces) {
        // Cube faces are specified top row first.
        const QByteArray path = Catalogue::cubeFacePath(prefix, face);
        QString failure;
        const QImage image = topRowFirst(path, maxSize, &failure);
        if (!failure.isEmpty())
            cubeFailures << loadFailureLine(path, failure);
        setSamplingParameters(GL_TEXTURE_CUBE_MAP);
        uploadImage(faceTarget(face.side), image);
    }
    glDisable(GL_TEXTURE_CUBE_MAP);
}

QStringList Renderer::loadFailureLines() const
{
    QStringList lines;
    for (const QString& line : QStringList(tex2DFailure) + cubeFailures) {
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// --- Frame -------------------------------------------------------------------------------------

namespace {
void drawLightMarker(const FrameScene& scene)
{
    glPushMatrix();
    glRotatef(float(scene.lightYaw), 0.0f, 1.0f, 0.0f);
    glRotatef(float(scene.lightPitch), 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, float(-scene.lightDistance));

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

void bindTextures(const FrameScene& scene)
{
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, scene.cubeTexture);
    // The cube map turns with the camera and the light together.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glRotatef(float(scene.camYaw + scene.lightYaw), 0.0f, 1.0f, 0.0f);
    glRotatef(float(scene.camPitch + scene.lightPitch), 1.0f, 0.0f, 0.0f);

    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, scene.texture2D);
    glMatrixMode(GL_MODELVIEW);
}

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

void Renderer::drawObject(const FrameScene& scene) const
{
    switch (scene.objectIndex) {
    case 1:
        setDefaultMaterial();
        drawCube();
        break;
    case 2: {
        setDefaultMaterial();
        Sphere sphere(1.0f, 20, 40);
        sphere.draw(nullptr);
        break;
    }
    case 0:
        drawTeapot();
        break;
    case FrameScene::modelObject:
        if (scene.model) {
            setDefaultMaterial();
            scene.model->draw();
            break;
        }
        [[fallthrough]];
    default:
        if (drawOtherObject)
            drawOtherObject(scene);
        break;
    }
}

void Renderer::drawFrame(const FrameScene& scene, double aspect) const
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, scene.wireframe ? GL_LINE : GL_FILL);

    const float w = float(aspect * double(frustumHalfHeight));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-w, w, -frustumHalfHeight, frustumHalfHeight, 0.1, 1000.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, float(-scene.camDistance));
    glRotatef(float(scene.camPitch), 1.0f, 0.0f, 0.0f);
    glRotatef(float(scene.camYaw), 0.0f, 1.0f, 0.0f);

    // The marker is drawn by the fixed-function pipeline.
    releaseProgram(scene.program);
    drawLightMarker(scene);
    bindTextures(scene);
    activateProgram(scene);
    glEnable(GL_LIGHTING);
    drawObject(scene);
    releaseProgram(scene.program);
}

namespace {
// A framebuffer with colour and depth renderbuffers, bound while it lives; the framebuffer and
// the viewport bound before are bound again when it goes.
class OffscreenFramebuffer
{
public:
    explicit OffscreenFramebuffer(const QSize& size)
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        glGetIntegerv(GL_VIEWPORT, previousViewport);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width(), size.height());
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.width(), size.height());
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glViewport(0, 0, size.width(), size.height());
    }
    ~OffscreenFramebuffer()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
        glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
    }
    OffscreenFramebuffer(const OffscreenFramebuffer&) = delete;
    OffscreenFramebuffer& operator=(const OffscreenFramebuffer&) = delete;

    bool isComplete() const { return complete; }

private:
    GLint previousDraw = 0;
    GLint previousRead = 0;
    GLint previousViewport[4] = {};
    GLuint renderbuffers[2] = {};
    GLuint framebuffer = 0;
    bool complete = false;
};

// The colour buffer of the bound framebuffer, top row first. The window shows no alpha, so
// neither does the picture.
QImage readColourBuffer(const QSize& size)
{
    QImage image(size, QImage::Format_RGBA8888);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    glPopClientAttrib();
    return image.mirrored().convertToFormat(QImage::Format_RGB32);
}
} // namespace

QImage Renderer::renderImage(const FrameScene& scene, const QSize& size) const
{
    if (size.isEmpty())
        return QImage();
    const OffscreenFramebuffer target(size);
    if (!target.isComplete())
        return QImage();
    drawFrame(scene, double(size.width()) / double(size.height()));
    return readColourBuffer(size);
}
