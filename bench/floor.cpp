// glslpad_floor: the least a program can do for the figures glslpad_bench counts against it. A
// bare window holding a 640 x 480 viewport and nothing else; its frame draws what glslpad's first
// frame draws (the light marker as a fixed-function point, the cube in immediate mode with a
// Phong pair, the text hint) and no more: no menu, no boxes, no editor, no files read. Its 2D
// texture and cube map are made in memory; the decoding and upload of glslpad's images is the
// benchmark's own `floor.assets` piece.
//
//   glslpad_floor --startup [--images=DIR] [--window=WxH]  start, draw and present one frame, exit
//   glslpad_floor --frames=N [--warmup=W] [--window=WxH]   W frames, then N counted under callgrind
//   glslpad_floor --write-pair=DIR          writes the floor's Phong pair as DIR/phong.vs, phong.fs
//   glslpad_floor --versions                prints the GL's renderer and version and Qt's version
//
// With --images, the textures are glslpad's start-up images in DIR/textures, each decoded and
// handed to the GL as it comes from the decoder: the floor of the start-up's memory. With
// --window, the window is W x H around the 640 x 480 viewport, as large as glslpad's: where the
// toolkit composes the window on every frame (Qt 6), that work grows with the window.
#include "glcompat.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QSize>
#include <QStringList>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// Per-pixel Phong from the first light and the front material, in eye coordinates; it samples no
// texture, so that what a frame costs here is the least a lit object costs.
const char* const floorVertexStage = R"(#version 120
varying vec3 eyeNormal;
varying vec3 eyePosition;
void main()
{
    eyePosition = vec3(gl_ModelViewMatrix * gl_Vertex);
    eyeNormal = normalize(gl_NormalMatrix * gl_Normal);
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

const char* const floorFragmentStage = R"(#version 120
uniform float Time;
uniform samplerCube TexCube;
uniform sampler2D Tex2D;
varying vec3 eyeNormal;
varying vec3 eyePosition;
void main()
{
    vec3 normal = normalize(eyeNormal);
    vec3 toLight = normalize(gl_LightSource[0].position.xyz - eyePosition);
    vec3 toEye = normalize(-eyePosition);
    float diffuse = max(dot(normal, toLight), 0.0);
    float specular = pow(max(dot(reflect(-toLight, normal), toEye), 0.0), max(gl_FrontMaterial.shininess, 1.0));
    vec4 colour = gl_FrontLightModelProduct.sceneColor + gl_FrontLightProduct[0].ambient
        + gl_FrontLightProduct[0].diffuse * diffuse + gl_FrontLightProduct[0].specular * specular;
    gl_FragColor = vec4(colour.rgb, 1.0);
}
)";

const float halfHeight = float(0.1 * std::tan(22.5 * M_PI / 180.0));

GLuint compileStage(GLenum type, const char* source)
{
    const GLuint stage = glCreateShader(type);
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);
    GLint compiled = 0;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &compiled);
    return compiled ? stage : 0;
}

GLuint buildProgram()
{
    const GLuint vertex = compileStage(GL_VERTEX_SHADER, floorVertexStage);
    const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, floorFragmentStage);
    if (!vertex || !fragment)
        return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked ? program : 0;
}

// A checker of 256 x 256 for the 2D unit and its 128 x 128 corner for each face of the cube map.
void makeTextures(GLuint* tex2D, GLuint* cube)
{
    std::vector<unsigned char> pixels(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            unsigned char* p = &pixels[size_t(4 * (y * 256 + x))];
            p[0] = ((x / 32 + y / 32) & 1) ? 220 : 40;
            p[1] = (unsigned char)x;
            p[2] = (unsigned char)y;
            p[3] = 255;
        }
    }
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, tex2D);
    glBindTexture(GL_TEXTURE_2D, *tex2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, *cube);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    for (int face = 0; face < 6; ++face) {
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, 128, 128, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
    }
}

const char* const startupImages[] = {
    "crate.png",       "uffizi_front.png", "uffizi_back.png",  "uffizi_up.png",
    "uffizi_down.png", "uffizi_left.png",  "uffizi_right.png",
};

bool loadTextures(const QString& folder, GLuint* tex2D, GLuint* cube)
{
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, tex2D);
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, cube);
    int face = -1;
    for (const char* name : startupImages) {
        QImage image(folder + "/textures/" + name);
        if (image.isNull())
            return false;
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_ARGB32);
        glActiveTexture(face < 0 ? GL_TEXTURE1 : GL_TEXTURE0);
        glBindTexture(face < 0 ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, face < 0 ? *tex2D : *cube);
        const GLenum target = face < 0 ? GL_TEXTURE_2D : GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
        glTexImage2D(target, 0, GL_RGB, image.width(), image.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     image.constBits());
        ++face;
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glActiveTexture(GL_TEXTURE1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return true;
}

void drawLightMarker()
{
    glPushMatrix();
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, -10.0f);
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
    const GLfloat diffuse[] = {0.7f, 0.3f, 0.3f, 1.0f};
    const GLfloat position[] = {0.0f, 0.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
}

// The cube of side 10, one quad per face, each with its normal and texture coordinates.
void drawCube()
{
    static const GLint corners[6][4][5] = {
        {{0, 1, 5, -5, -5}, {1, 1, -5, -5, -5}, {1, 0, -5, 5, -5}, {0, 0, 5, 5, -5}},
        {{0, 0, -5, -5, 5}, {1, 0, 5, -5, 5}, {1, 1, 5, 5, 5}, {0, 1, -5, 5, 5}},
        {{0, 1, 5, 5, -5}, {1, 1, 5, 5, 5}, {1, 0, 5, -5, 5}, {0, 0, 5, -5, -5}},
        {{0, 0, -5, -5, -5}, {1, 0, -5, -5, 5}, {1, 1, -5, 5, 5}, {0, 1, -5, 5, -5}},
        {{0, 0, -5, 5, 5}, {0, 1, 5, 5, 5}, {1, 1, 5, 5, -5}, {1, 0, -5, 5, -5}},
        {{0, 0, -5, -5, -5}, {0, 1, 5, -5, -5}, {1, 1, 5, -5, 5}, {1, 0, -5, -5, 5}},
    };
    static const GLfloat normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; ++face) {
        glNormal3fv(normals[face]);
        for (const GLint* c : corners[face]) {
            glTexCoord2i(c[0], c[1]);
            glVertex3i(c[2], c[3], c[4]);
        }
    }
    glEnd();
}

class FloorViewport : public GLViewport
{
public:
    bool quitAfterFirstFrame = false;
    bool printVersions = false;
    bool failed = false;
    QString imageFolder; // empty: textures made in memory

protected:
    void initializeGL() override
    {
        if (printVersions) {
            std::printf("gl_renderer %s\ngl_version %s\nqt_version %s\n",
                        reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                        reinterpret_cast<const char*>(glGetString(GL_VERSION)), qVersion());
            std::fflush(stdout);
        }
        program = buildProgram();
        failed = program == 0;
        if (imageFolder.isEmpty())
            makeTextures(&tex2D, &cube);
        else
            failed = !loadTextures(imageFolder, &tex2D, &cube) || failed;
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    }

    void resizeGL(int width, int height) override { glViewport(0, 0, width, height); }

    void paintGL() override
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        const float halfWidth = float(double(width()) / double(height())) * halfHeight;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.1, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -20.0f);
        glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
        glUseProgram(0);
        drawLightMarker();

        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_CUBE_MAP);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glRotatef(200.0f, 1.0f, 0.0f, 0.0f);
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, tex2D);
        glMatrixMode(GL_MODELVIEW);

        glUseProgram(program);
        glUniform1f(glGetUniformLocation(program, "Time"), time);
        glUniform1i(glGetUniformLocation(program, "TexCube"), 0);
        glUniform1i(glGetUniformLocation(program, "Tex2D"), 1);
        glEnable(GL_LIGHTING);
        glColor3f(1.0f, 1.0f, 1.0f);
        drawCube();
        glUseProgram(0);

        glActiveTexture(GL_TEXTURE0);
        glColor3f(1.0f, 1.0f, 1.0f);
        renderText(10, height() - 10, QStringLiteral("Press \"h\" for help"));
        glActiveTexture(GL_TEXTURE1);
        time += 0.1f;
    }

    // The count of a start-up ends once the first frame is drawn and presented, when the paint
    // event that drew it has been handled, as glslpad_bench ends its own.
    void paintEvent(QPaintEvent* event) override
    {
        GLViewport::paintEvent(event);
        if (!quitAfterFirstFrame || !updatesEnabled())
            return;
        CALLGRIND_STOP_INSTRUMENTATION;
        setUpdatesEnabled(false);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                                  Qt::QueuedConnection);
    }

private:
    GLuint program = 0;
    GLuint tex2D = 0;
    GLuint cube = 0;
    float time = 0.0f;
};

bool writePair(const std::string& folder)
{
    for (const auto& stage : {std::make_pair("/phong.vs", floorVertexStage), std::make_pair("/phong.fs", floorFragmentStage)}) {
        QFile file(QString::fromStdString(folder + stage.first));
        if (!file.open(QIODevice::WriteOnly) || file.write(stage.second) != qint64(std::strlen(stage.second)))
            return false;
    }
    return true;
}

const char* const usage =
    "usage: glslpad_floor --startup [--images=DIR] [--window=WxH] | --frames=N [--warmup=W] [--window=WxH]\n"
    "       glslpad_floor --write-pair=DIR | --versions\n";
} // namespace

int main(int argc, char** argv)
{
    bool startup = false;
    bool versions = false;
    int frames = 0;
    int warmup = 20;
    QString images;
    QSize windowSize;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--startup")
            startup = true;
        else if (a == "--versions")
            startup = versions = true;
        else if (a.rfind("--frames=", 0) == 0)
            frames = std::atoi(a.c_str() + 9);
        else if (a.rfind("--warmup=", 0) == 0)
            warmup = std::atoi(a.c_str() + 9);
        else if (a.rfind("--window=", 0) == 0) {
            const QStringList sides = QString::fromLatin1(a.c_str() + 9).split('x');
            windowSize = sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
            if (windowSize.isEmpty()) {
                std::fputs(usage, stderr);
                return 2;
            }
        } else if (a.rfind("--images=", 0) == 0)
            images = QString::fromLocal8Bit(a.c_str() + 9);
        else if (a.rfind("--write-pair=", 0) == 0)
            return writePair(a.substr(13)) ? 0 : 1;
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (startup == (frames > 0) || warmup < 0) {
        std::fputs(usage, stderr);
        return 2;
    }
    QApplication app(argc, argv);
    glcompat::setDefaultViewportFormat();
    QMainWindow window;
    auto* viewport = new FloorViewport;
    viewport->setFixedSize(640, 480);
    viewport->quitAfterFirstFrame = startup;
    viewport->printVersions = versions;
    viewport->imageFolder = images;
    window.setCentralWidget(viewport);
    if (windowSize.isValid())
        window.resize(windowSize);
    window.show();
    if (startup)
        return app.exec() == 0 && !viewport->failed ? 0 : 1;

    // Frames drawn back to back once the viewport is on the screen and settled, as the benchmark
    // draws ours.
    const auto processEventsUntil = [](const QDeadlineTimer& deadline, const std::function<bool()>& done) {
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    processEventsUntil(QDeadlineTimer(10000),
                       [viewport] { return viewport->isValid() && viewport->testAttribute(Qt::WA_Mapped); });
    processEventsUntil(QDeadlineTimer(200), [] { return false; });
    if (!viewport->isValid()) {
        std::fputs("glslpad_floor: the viewport has no OpenGL context\n", stderr);
        return 1;
    }
    for (int i = 0; i < warmup; ++i) {
        viewport->updateGL();
        glFinish();
    }
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < frames; ++i) {
        viewport->updateGL();
        glFinish();
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("callgrind.units %d\n", frames);
    return viewport->failed ? 1 : 0;
}
