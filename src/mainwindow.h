#ifndef GLSLPAD_MAINWINDOW_H
#define GLSLPAD_MAINWINDOW_H

#include <QByteArray>
#include <QIODevice>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QVector>

#include <initializer_list>
#include <utility>

class QCloseEvent;
class QComboBox;
class QDockWidget;
class QFile;
class QImage;
class QKeyEvent;
class QPushButton;
class QTextBlock;
class QTextEdit;
class GLWidget;
class ShaderEdit;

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

// How the asset scan judges one directory entry by its name alone.
namespace Catalogue {
enum class Kind { Skipped, ShaderPair, Texture2D, CubeMap };
struct Entry {
    Kind kind = Kind::Skipped;
    QString name; // base name of a shader pair or 2D texture, prefix of a cube map
};
Entry classifyShaderEntry(const char* fileName);
Entry classifyTextureEntry(const char* fileName);
// The list that takes the entries of one kind during a scan.
using KindList = std::pair<Kind, QVector<QString*>*>;
// Lists a judged entry as a new heap string in the list of its kind, unless it was skipped or its
// name is already among the names taken in this scan; a listed name joins them.
void addEntry(const Entry& judged, QVector<QString>& taken, std::initializer_list<KindList> lists);
// Asset files are opened by the bytes of their paths, as the directory listing gave them: the
// toolkit would decode a name through the locale's encoding, which cannot spell every byte
// sequence. Only a regular file opens (after symlinks), and opening never blocks: a FIFO or a
// device in an asset folder would hang the program or feed it without end.
bool openAssetFile(QFile& file, const QByteArray& path, QIODevice::OpenMode mode);
// "shaders/" + name + ".vs" (type 1) or ".fs" (type 2), from the name's one-byte characters.
QByteArray shaderStagePath(const QString& name, int type);
// No real shader comes near this size; a larger file is a wrong file and is not read.
constexpr qint64 maxShaderFileSize = qint64(16) * 1024 * 1024;
enum class ShaderFileStatus { Opened, Unreadable, TooLarge };
// Opens a shader file for reading. A file too large is left open, unread, so that its size can
// be told.
ShaderFileStatus openShaderFile(QFile& file, const QByteArray& path, QIODevice::OpenMode mode);
// What the log and the warning box say of a shader file too large to read.
QString shaderFileTooLargeText(const QByteArray& path, qint64 size);
// Reads an image, its format told by its contents. When no file has exactly that path, the path
// with each image suffix of the toolkit's reader appended is tried in the reader's order. An image
// that declares a side longer than maxSide is not decoded, and gives an empty image.
QImage readAssetImage(const QByteArray& path, int maxSide);
// Start selection of each combo box, from the start-up arguments.
QString cubeStartName(const QString& cubePrefix);
QString tex2DStartName(const QString& tex2DPath);
} // namespace Catalogue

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

private:
    void createMenu();
    void createDock();
    void createCentralArea(const char* shader, const char* tex2D, const char* cubePrefix);
    void resetEditor();
    // Asks before edited shader text is thrown away; true when it may go (or there is none).
    bool mayDiscardEditedText();
    void showSelection(QComboBox* box, const QString& name);
    // Opens the stage named by a log line of the pane at the line it names, if the line names one.
    void openLoggedLine(const QTextBlock& logLine);
    bool stageCanBeShown(int type);
    void changeTexturePath(QString*& path, const QString* name);
    bool isCatalogueString(const QString* name) const;

    QComboBox* cubeTexBox = nullptr;
    QComboBox* tex2DBox = nullptr;
    QComboBox* shaderBox = nullptr;
};

#endif
