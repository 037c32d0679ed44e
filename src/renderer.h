#ifndef GLSLPAD_RENDERER_H
#define GLSLPAD_RENDERER_H

// The frame, the program build and the texture loading, on whichever GL context is current: the
// viewport's or one made without a window. Nothing here knows a widget; the build's lines come
// out as marked paragraphs, which each caller writes its own way.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextFormat>
#include <QVector>
#include <qopengl.h>

#include <functional>

class ModelBuffers;

// Each paragraph of the compile pane is marked when it is written: the stage it reports on, and
// whether it is the heading, a stage's result or a line of a log. Whatever reads the pane back (a
// click on a log line, the tests) reads the marks, never the texts shown.
struct PaneMark {
    // Unmarked: text the pane holds that no build wrote (its first text). NotLinked: the program's
    // line when a failed stage kept the build from linking. LoadFailed: an image of the textures
    // that could not be loaded, after the build's lines. Note: a word on a stage at the end.
    // Model: the line about the model loading or loaded, replaced in place while it is the last.
    enum class Role { Unmarked, Heading, Passed, Failed, Log, NotLinked, LoadFailed, Note, Model };
    static constexpr int program = 0; // the heading and the link, which belong to no one stage

    int stage = program; // else a shader type code, 1 vertex or 2 fragment
    Role role = Role::Unmarked;

    QTextBlockFormat format() const;
    static PaneMark of(const QTextBlock& paragraph);
};

// One paragraph of a build's report.
struct PaneParagraph {
    QString text;
    PaneMark mark;
};

// The GL program class a build fills: the toolkit's in the viewport, plain GL without a window.
class ProgramBuild
{
public:
    virtual ~ProgramBuild() = default;
    // Compiles a stage (a shader type code) and attaches it; false when it does not compile.
    virtual bool addStage(int type, const QByteArray& source) = 0;
    virtual bool link() = 0;
    // The compiler's or the linker's log of the last step.
    virtual QString log() const = 0;
    // The program object, to draw with once it has linked.
    virtual GLuint programId() const = 0;
};

// Where a stage's text comes from: the given text when there is one (the editor's), else the file.
struct StageSource {
    QByteArray path;
    bool fromText = false;
    QByteArray text;
};

// The lines of one build, in the order the pane shows them, and whether the program linked.
struct BuildReport {
    QVector<PaneParagraph> paragraphs;
    bool linked = false;
};

// What a frame shows. The defaults are the viewport's starting scene.
struct FrameScene {
    double camDistance = 20.0;
    double camYaw = 0.0;
    double camPitch = 20.0;
    double lightDistance = 10.0;
    double lightYaw = 0.0;
    double lightPitch = 180.0;
    bool wireframe = false;
    int objectIndex = 1; // 0 teapot, 1 cube, 2 sphere, modelObject; others by drawOtherObject
    static constexpr int modelObject = 3; // `model`, when there is one
    const ModelBuffers* model = nullptr;
    float time = 0.0f;
    GLuint program = 0; // a linked program object, or 0 for the fixed-function pipeline
    GLuint cubeTexture = 0;
    GLuint texture2D = 0;
};

class Renderer
{
public:
    // The fixed state every frame relies on, set once the context is made (and again after the
    // textures and the program are loaded anew).
    static void setUpFixedState();

    // Builds a program from its two stages, fragment first, into `build`. `programDrawn` tells
    // whether a program that linked before is still drawn, which the line of a failed stage names.
    static BuildReport buildProgram(ProgramBuild& build, const StageSource& vertex,
                                    const StageSource& fragment, bool programDrawn);

    // Each deletes nothing: the caller gives the texture name to fill and deletes the old one.
    void loadTexture2D(const QByteArray& path, GLuint* texture);
    void loadCubeMap(const QByteArray& prefix, GLuint* texture);
    // "Cannot load PATH: REASON" for each image that did not load, as each texture was last loaded.
    QStringList loadFailureLines() const;

    // Binds the program and sets its uniforms for the frame; nothing when there is no program.
    void activateProgram(const FrameScene& scene) const;
    static void releaseProgram(GLuint program);

    // Draws the frame into the current framebuffer, whose width over height is `aspect`.
    void drawFrame(const FrameScene& scene, double aspect) const;

    // Draws the frame at `size` pixels into a framebuffer of its own and reads it back, opaque and
    // top row first; a null image when the GL cannot make the framebuffer. The framebuffer and the
    // viewport in use before are in use again after.
    QImage renderImage(const FrameScene& scene, const QSize& size) const;

    // Called with the program bound, after the built-in uniforms: sets further uniforms.
    std::function<void(const FrameScene& scene)> setFrameUniforms;
    // Draws an object whose index is none of the built-in three, with the program bound.
    std::function<void(const FrameScene& scene)> drawOtherObject;

private:
    void drawObject(const FrameScene& scene) const;

    QString tex2DFailure;
    QStringList cubeFailures;
};

// Frustum half-height of the 45 degree field of view at the near plane 0.1.
extern const float frustumHalfHeight;

#endif
