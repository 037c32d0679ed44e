#ifndef GLSLPAD_GLWIDGET_H
#define GLSLPAD_GLWIDGET_H

#include "glcompat.h"

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextFormat>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;
class QTimer;
class QWheelEvent;
class UniformTable;
class Window;

// Each paragraph of the compile pane is marked when it is written: the stage it reports on, and
// whether it is the heading, a stage's result or a line of a log. Whatever reads the pane back (a
// click on a log line, the tests) reads the marks, never the texts shown.
struct PaneMark {
    // Unmarked: text the pane holds that no build wrote (its first text). NotLinked: the program's
    // line when a failed stage kept the build from linking. LoadFailed: an image of the textures
    // that could not be loaded, after the build's lines. Note: a word on a stage at the end.
    enum class Role { Unmarked, Heading, Passed, Failed, Log, NotLinked, LoadFailed, Note };
    static constexpr int program = 0; // the heading and the link, which belong to no one stage

    int stage = program; // else a shader type code, 1 vertex or 2 fragment
    Role role = Role::Unmarked;

    QTextBlockFormat format() const;
    static PaneMark of(const QTextBlock& paragraph);
};

class GLWidget : public GLViewport
{
    Q_OBJECT

public:
    GLWidget(Window* window, const char* shader, const char* tex2D, const char* cubePrefix,
             QWidget* parent);
    ~GLWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    int isExtensionSupported(const char* extension);
    void reloadShader();
    void activateShader();
    void deactivateShader();
    void initShaderAndTextures();
    // Loads one texture again from its files, leaving the program and the pane alone.
    void reloadTexture2D();
    void reloadCubeMap();
    // The files the textures are read from: the 2D image found for its path (an empty path when
    // there is none), then the six faces of the cube map.
    QList<QByteArray> textureFiles() const;
    // Adds a paragraph about a stage at the end of the compile output pane.
    void appendPaneNote(const QString& text, int stage);
    void Usage();

    // The whole-name search behind isExtensionSupported, on a given list.
    static int extensionListHas(const char* list, const char* extension);
    // The text of the help box.
    static QString usageText();

    // The clock of "Time": it runs from start-up; paused, the timer's ticks leave it and the
    // picture alone.
    bool clockRunning() const { return !clockPaused; }
    void setClockRunning(bool running);
    void toggleClock();
    // Sets the clock and draws the frame at once.
    void setTime(float seconds);

public slots:
    void updateTime();

signals:
    // The clock moved, or was paused or resumed.
    void clockChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

public:
    double camDistance = 20.0;
    double camYaw = 0.0;
    double camPitch = 20.0;
    bool wireframe = false;
    double lightDistance = 10.0;
    double lightYaw = 0.0;
    double lightPitch = 180.0;
    double mouseX = 0.0;
    double mouseY = 0.0;
    double lastMouseX = 0.0;
    double lastMouseY = 0.0;
    double mouseDX = 0.0;
    double mouseDY = 0.0;
    int leftButton = 0;
    int middleButton = 0;
    int rightButton = 0;
    int shiftKey = 0;
    int ctrlKey = 0;
    int altKey = 0;
    int mouseMode = 10;
    int objectIndex = 1;
    float time = 0.0f;
    QString* texCubePath = nullptr;
    QString* tex2DPath = nullptr;
    QString* shaderName = nullptr;
    Window* window = nullptr;
    // The program drawn: the last one that linked, null until one has.
    ShaderProgram* program = nullptr;
    QTimer* timer = nullptr;
    GLuint cubeTexture = 0;
    GLuint texture2D = 0;
    // The uniforms of the program drawn that the user sets in the "Uniforms" dock.
    UniformTable* userUniforms = nullptr;

private:
    void recordPointer(const QPointF& position);
    void recordPointerAndDeltas(const QPointF& position);
    void classifyModifiers(Qt::KeyboardModifiers modifiers);
    int modifierRow() const;
    void clearDragState();
    // Each adds its lines to the pane and tells whether the stage compiled, the program linked.
    bool addStage(ShaderProgram& build, int type, bool fromEditor, const QByteArray& path);
    bool linkProgram(ShaderProgram& build);
    void reportStageFailure();
    // Makes a newly linked program the one drawn, deleting the one it replaces.
    void takeProgram(ShaderProgram* linked);
    void appendToPane(const QString& text, const PaneMark& mark, const QString& anchor = QString());
    void appendFailureToPane(const QString& line, int stage);
    void loadTexture2D();
    // "Cannot load PATH: REASON" for an image that did not load, empty when failure is.
    static QString loadFailureLine(const QByteArray& path, const QString& failure);
    void loadCubeMap();
    void drawLightMarker();
    void bindTextures();
    void drawObject();
    void drawHint();
    void drawHintWithoutShaders();

    // The pane lines of the images that did not load, as the 2D texture and the cube map were last
    // loaded (each may be reloaded alone).
    QString tex2DFailure;
    QStringList cubeFailures;
    // The pane of the build in progress already names a failure.
    bool paneShowsFailure = false;
    // The texts of the build in progress, by shader type code.
    QByteArray buildSources[3];
    bool clockPaused = false;
};

// Frustum half-height of the 45 degree field of view at the near plane 0.1.
extern const float frustumHalfHeight;

// The cube drawn for object 1, edges from -5 to 5.
void drawCube();

// The teapot: statically initialised mesh data made by tools/teapot/teapotgen from the Bezier patches.
struct TeapotRun {
    GLenum mode;  // GL_TRIANGLE_STRIP or GL_TRIANGLES
    int count;    // indices used by this run; each run starts where the previous one ended
};
extern const float teapotVertices[];
extern const float teapotNormals[];
extern const unsigned short teapotIndices[];
extern const int teapotVertexCount;
extern const int teapotIndexCount;
extern const TeapotRun teapotRuns[];
extern const int teapotRunCount;

void drawTeapot();
GLuint createTeapotDL();
void drawTeapotVBO();

#endif
