#ifndef GLSLPAD_GLWIDGET_H
#define GLSLPAD_GLWIDGET_H

#include "glcompat.h"
#include "renderer.h"

#include <QString>
#include <QStringList>

#include <memory>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;
class QTimer;
class QWheelEvent;
class UniformTable;
class Window;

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
    // The frame as the viewport shows it, without the help hint, at its size in device pixels.
    QImage picture();
    // Adds a paragraph about a stage at the end of the compile output pane.
    void appendPaneNote(const QString& text, int stage);
    // Says how the model loads or loaded in the pane's last paragraph, in place of what it said.
    void showModelLine(const QString& text);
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
    // The model drawn for object FrameScene::modelObject, made in this viewport's context.
    std::shared_ptr<ModelBuffers> model;

private:
    void recordPointer(const QPointF& position);
    void recordPointerAndDeltas(const QPointF& position);
    void classifyModifiers(Qt::KeyboardModifiers modifiers);
    int modifierRow() const;
    void clearDragState();
    // The stage's text as the build takes it: the editor's when the stage is edited, else its file.
    StageSource stageSource(int type) const;
    // Builds from the current pair, and draws the program if it links.
    QVector<PaneParagraph> buildProgram();
    // Makes a newly linked program the one drawn, deleting the one it replaces.
    void takeProgram(ShaderProgram* linked);
    void appendToPane(const QString& text, const PaneMark& mark, const QString& anchor = QString());
    void scrollPaneToEnd();
    void appendReportToPane(const QVector<PaneParagraph>& paragraphs);
    // The scene as the members hold it, for the renderer.
    FrameScene frameScene() const;
    void drawHint();
    void drawHintWithoutShaders();

    Renderer renderer;
    // The pane of the build in progress already names a failure.
    bool paneShowsFailure = false;
    bool clockPaused = false;
};

#endif
