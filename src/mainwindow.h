#ifndef GLSLPAD_MAINWINDOW_H
#define GLSLPAD_MAINWINDOW_H

#include <QByteArray>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QVector>

class QCloseEvent;
class QComboBox;
class QDockWidget;
class QKeyEvent;
class QPushButton;
class QTextBlock;
class QTextEdit;
class FileFollower;
class GLWidget;
class ObjectChoice;
class ShaderEdit;
class UniformsDock;
struct FileChanges;
struct FollowedFiles;

// The names the program starts on, chosen from the command line.
struct StartupNames {
    const char* shader = "phong";
    const char* tex2D = "textures/crate.png";
    const char* cubePrefix = "textures/uffizi";
};

// argc and argv as left by QApplication, which removes its own options.
StartupNames startupNamesFromArguments(int argc, char** argv);

// A window covering three quarters of the desktop or more opens maximized.
bool opensMaximized(const QSize& window, const QSize& desktop);

// Sizes the window to its hint and shows it, maximized when the hint is too big for the desktop.
void showAtStartupSize(QMainWindow& window);


class Window : public QMainWindow
{
    Q_OBJECT

public:
    Window(const char* shader, const char* tex2D, const char* cubePrefix, QWidget* parent = nullptr);
    ~Window() override;

    void fillNames();
    void changeTexCube(QString* name);
    void changeTex2D(QString* name);
    void changeShader(QString* name);
    void loadShaderFile(const QByteArray& fileName, int type);

public slots:
    void toggleShaderEdition();
    void toggleUniforms();
    // Writes each stage of the current pair that holds unsaved text to its file, then rebuilds.
    void saveShader();
    // Writes the viewport's frame, without the help hint, to a picture file the user names.
    void savePicture();
    void editFragShader();
    void editVertexShader();
    void changeTexCubeHandle(QString text);
    void changeTex2DHandle(QString text);
    void changeShaderHandle(QString text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QVector<QString*> shaderNames;
    QVector<QString*> cubeTexNames;
    QVector<QString*> tex2DNames;
    QString* shaderName = nullptr;
    bool shaderEditVisible = false;
    QDockWidget* shaderDock = nullptr;
    QPushButton* fragButton = nullptr;
    QPushButton* vertButton = nullptr;
    ShaderEdit* shaderEdit = nullptr;
    QTextEdit* compileOutput = nullptr;
    int editedShaderType = 0;
    GLWidget* glWidget = nullptr;
    UniformsDock* uniformsDock = nullptr;
    FileFollower* fileFollower = nullptr;
    // The "Object:" box's choice: a built-in object or a model of models/.
    ObjectChoice* objectChoice = nullptr;

private:
    void takeThemeIcon();
    void createMenu();
    void createDock();
    void createCentralArea(const char* shader, const char* tex2D, const char* cubePrefix);
    void makeRoomForDock(int dockWidth);
    void placeDock(QDockWidget* dock);
    void resetEditor();
    // Saves one stage, asking first when its file changed on disk; the reason it failed, if it did.
    enum class StageSave { Written, Declined, Failed };
    StageSave saveStage(int type, QStringList& failures);
    // Asks before edited shader text is thrown away; true when it may go (or there is none).
    bool mayDiscardEditedText();
    // Whether a choice throws the editor's texts away.
    enum class EditedText { Kept, Lost };
    void choose(const QVector<QString*>& names, const QString& text, void (Window::*change)(QString*),
                QComboBox* box, const QString& current, EditedText edits);
    void showSelection(QComboBox* box, const QString& name);
    // Opens the stage named by a log line of the pane at the line it names, if the line names one.
    void openLoggedLine(const QTextBlock& logLine);
    bool stageCanBeShown(int type);
    void editStage(int type);
    void changeTexturePath(QString*& path, const QString* name);
    bool isCatalogueString(const QString* name) const;
    bool isComboBoxPopup(const QObject* object) const;

    // Following the files of the current selection on disk.
    FollowedFiles followedFiles() const;
    void followFileChanges(const FileChanges& changes);
    void followStageFiles(const QList<int>& types);
    void followTextureFiles(const FileChanges& changes);
    // Adds the pairs and textures that appeared in the asset folders to their boxes, and takes
    // out those that disappeared, but for the current selection.
    void refreshCatalogue();
    void refreshBox(QVector<QString*>& names, QComboBox* box, const QVector<QString*>& found,
                    const QString& current);

    // The shader edition area's width beside the viewport, unless its buttons need more.
    static constexpr int preferredDockWidth = 400;

    QComboBox* cubeTexBox = nullptr;
    QComboBox* tex2DBox = nullptr;
    QComboBox* shaderBox = nullptr;
    QComboBox* objectBox = nullptr;
};

#endif
