#include "mainwindow.h"

#include "glwidget.h"
#include "shaderedit.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

StartupNames startupNamesFromArguments(int argc, char** argv)
{
    StartupNames names;
    if (argc > 1)
        names.shader = argv[1];
    if (argc > 2)
        names.tex2D = argv[2];
    if (argc > 3)
        names.cubePrefix = argv[3];
    return names;
}

bool opensMaximized(const QSize& window, const QSize& desktop)
{
    const int windowArea = window.width() * window.height();
    const int desktopArea = desktop.width() * desktop.height();
    return float(windowArea) / float(desktopArea) >= 0.75f;
}

void showAtStartupSize(QMainWindow& window)
{
    window.resize(window.sizeHint());
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    if (opensMaximized(window.geometry().size(), desktop))
        window.showMaximized();
    else
        window.setVisible(true);
}

namespace Catalogue {

namespace {
bool hiddenOrTooShort(const char* fileName)
{
    return fileName[0] == '.' || (fileName[0] != '\0' && fileName[1] == '.');
}

bool endsWith(const QString& text, const char* suffix)
{
    return text.endsWith(QLatin1String(suffix), Qt::CaseSensitive);
}

QString baseName(const QString& fileName)
{
    return fileName.left(fileName.indexOf('.'));
}

const char* const faceWords[] = {"_down", "_up", "_left", "_right", "_front", "_back"};
} // namespace

Entry classifyShaderEntry(const char* fileName)
{
    if (hiddenOrTooShort(fileName))
        return {};
    const QString name = QString::fromLatin1(fileName);
    if (!endsWith(name, ".vs") && !endsWith(name, ".fs"))
        return {};
    return {Kind::ShaderPair, baseName(name)};
}

Entry classifyTextureEntry(const char* fileName)
{
    if (hiddenOrTooShort(fileName))
        return {};
    const QString name = QString::fromLatin1(fileName);
    if (!endsWith(name, ".jpg") && !endsWith(name, ".png"))
        return {};
    const QString base = baseName(name);
    for (const char* face : faceWords) {
        if (base.contains(QLatin1String(face), Qt::CaseSensitive))
            return {Kind::CubeMap, base.left(base.indexOf('_'))};
    }
    return {Kind::Texture2D, base};
}

bool openAssetFile(QFile& file, const QByteArray& path, QIODevice::OpenMode mode)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)
        || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QImage readAssetImage(const QByteArray& path)
{
    QFile file;
    if (!openAssetFile(file, path, QIODevice::ReadOnly)) {
        for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
            if (openAssetFile(file, path + '.' + suffix, QIODevice::ReadOnly))
                break;
        }
    }
    if (!file.isOpen())
        return QImage();
    QImageReader reader(&file);
    return reader.read();
}

QString cubeStartName(const QString& cubePrefix)
{
    return QString(cubePrefix).remove("textures/", Qt::CaseSensitive);
}

QString tex2DStartName(const QString& tex2DPath)
{
    return QString(tex2DPath)
        .remove("textures/", Qt::CaseSensitive)
        .remove(".jpg", Qt::CaseSensitive)
        .remove(".png", Qt::CaseSensitive);
}

void addEntry(const Entry& judged, QVector<QString>& taken, std::initializer_list<KindList> lists)
{
    if (judged.kind == Kind::Skipped || taken.contains(judged.name))
        return;
    for (const auto& [kind, list] : lists) {
        if (kind == judged.kind) {
            taken.append(judged.name);
            list->append(new QString(judged.name));
        }
    }
}

} // namespace Catalogue

namespace {
using Classifier = Catalogue::Entry (*)(const char*);

// Reads one directory in the order the system returns its entries; names already taken are skipped.
void scanDirectory(const char* directory, Classifier classify, QVector<QString>& taken,
                   std::initializer_list<Catalogue::KindList> lists)
{
    DIR* dir = opendir(directory);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir))
        Catalogue::addEntry(classify(entry->d_name), taken, lists);
    closedir(dir);
}

void fillComboBox(QComboBox* box, const QVector<QString*>& names, const QString& startName)
{
    for (const QString* name : names)
        box->addItem(*name);
    box->setCurrentIndex(box->findData(startName, Qt::DisplayRole,
                                       Qt::MatchExactly | Qt::MatchCaseSensitive));
}

QString* findName(const QVector<QString*>& names, const QString& text)
{
    for (QString* name : names) {
        if (*name == text)
            return name;
    }
    return nullptr;
}
} // namespace

Window::Window(const char* shader, const char* tex2D, const char* cubePrefix, QWidget* parent)
    : QMainWindow(parent)
    , shaderName(new QString(QString::fromLatin1(shader)))
{
    createMenu();
    createDock();
    fillNames();
    createCentralArea(shader, tex2D, cubePrefix);
}

Window::~Window()
{
    // The viewport, destroyed after this body with the other children, deletes the string its
    // shaderName points at; every other string is released here.
    const QString* viewportName = glWidget->shaderName;
    if (shaderName != viewportName && !isCatalogueString(shaderName))
        delete shaderName;
    for (QVector<QString*>* names : {&shaderNames, &cubeTexNames, &tex2DNames}) {
        for (QString* name : *names) {
            if (name != viewportName)
                delete name;
        }
        names->clear();
    }
}

void Window::createMenu()
{
    auto* bar = new QMenuBar(this);
    auto* menu = new QMenu("Shaders", this);
    QAction* toggle = menu->addAction("Toggle shader edition area", this,
                                      &Window::toggleShaderEdition);
    toggle->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_T));
    bar->addMenu(menu);
    setMenuBar(bar);
    bar->setVisible(true);
}

void Window::createDock()
{
    shaderDock = new QDockWidget("Shader edition area", this);
    auto* content = new QWidget(shaderDock);
    auto* contentLayout = new QVBoxLayout(content);

    shaderEdit = new ShaderEdit(this, content);

    auto* buttons = new QGroupBox(content);
    auto* grid = new QGridLayout(buttons);
    fragButton = new QPushButton("Fragment shader", buttons);
    vertButton = new QPushButton("Vertex shader", buttons);
    auto* validateButton = new QPushButton("Validate shader", buttons);
    auto* resetFragmentButton = new QPushButton("Reset Fragment", buttons);
    auto* resetVertexButton = new QPushButton("Reset Vertex", buttons);

    connect(fragButton, SIGNAL(clicked()), this, SLOT(editFragShader()));
    connect(vertButton, SIGNAL(clicked()), this, SLOT(editVertexShader()));
    connect(validateButton, SIGNAL(clicked()), shaderEdit, SLOT(validate()));
    connect(resetFragmentButton, SIGNAL(clicked()), shaderEdit, SLOT(resetFragment()));
    connect(resetVertexButton, SIGNAL(clicked()), shaderEdit, SLOT(resetVertex()));

    grid->addWidget(vertButton, 0, 0);
    grid->addWidget(fragButton, 0, 2);
    grid->addWidget(validateButton, 1, 1);
    grid->addWidget(resetVertexButton, 2, 0);
    grid->addWidget(resetFragmentButton, 2, 2);

    contentLayout->addWidget(buttons);
    contentLayout->addWidget(shaderEdit);

    compileOutput = new QTextEdit("Compile output:\n", content);
    compileOutput->setReadOnly(true);
    compileOutput->setMinimumHeight(100);
    compileOutput->setMaximumHeight(100);
    contentLayout->addWidget(compileOutput);

    shaderDock->setWidget(content);
    shaderDock->setVisible(false);
}

void Window::fillNames()
{
    QVector<QString> taken;
    scanDirectory("shaders", Catalogue::classifyShaderEntry, taken,
                  {{Catalogue::Kind::ShaderPair, &shaderNames}});
    taken.clear();
    scanDirectory("textures", Catalogue::classifyTextureEntry, taken,
                  {{Catalogue::Kind::CubeMap, &cubeTexNames}, {Catalogue::Kind::Texture2D, &tex2DNames}});
}

void Window::createCentralArea(const char* shader, const char* tex2D, const char* cubePrefix)
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    auto* parameters = new QGroupBox("Parameters", central);
    auto* grid = new QGridLayout(parameters);

    struct Selector {
        const char* label;
        const QVector<QString*>& names;
        QString startName;
        void (Window::*slot)(QString);
    };
    const Selector selectors[] = {
        {"Cube texture:", cubeTexNames, Catalogue::cubeStartName(QString::fromLatin1(cubePrefix)),
         &Window::changeTexCubeHandle},
        {"2D texture:", tex2DNames, Catalogue::tex2DStartName(QString::fromLatin1(tex2D)),
         &Window::changeTex2DHandle},
        {"Shader:", shaderNames, QString::fromLatin1(shader), &Window::changeShaderHandle},
    };
    int column = 0;
    for (const Selector& selector : selectors) {
        grid->addWidget(new QLabel(selector.label, parameters), 0, column++);
        auto* box = new QComboBox(parameters);
        fillComboBox(box, selector.names, selector.startName);
        // Only a user's choice emits textActivated, also when the current item is chosen again.
        connect(box, &QComboBox::textActivated, this, selector.slot);
        grid->addWidget(box, 0, column++);
    }
    centralLayout->addWidget(parameters);

    QGLFormat format;
    format.setDoubleBuffer(true);
    format.setRgba(true);
    format.setDirectRendering(true);
    format.setDepth(true);
    QGLFormat::setDefaultFormat(format);

    glWidget = new GLWidget(this, shader, tex2D, cubePrefix, this);
    setWindowTitle(tr("GLSL example"));
    centralLayout->addWidget(glWidget);
    setCentralWidget(central);
    glWidget->setFocus(Qt::OtherFocusReason);
}

bool Window::isCatalogueString(const QString* name) const
{
    for (const QVector<QString*>* names : {&shaderNames, &cubeTexNames, &tex2DNames}) {
        if (names->contains(const_cast<QString*>(name)))
            return true;
    }
    return false;
}

void Window::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape || key == 'q' || key == 'Q') {
        close();
    } else if (key == 'h' || key == 'H') {
        glWidget->Usage();
    } else if (key == 'c' || key == 'C') {
        glWidget->objectIndex = (glWidget->objectIndex + 1) % 3;
        glWidget->updateGL();
    } else if (key == 'w' || key == 'W') {
        glWidget->wireframe = !glWidget->wireframe;
        glWidget->updateGL();
    } else if (key == Qt::Key_F5) {
        glWidget->reloadShader();
        glWidget->updateGL();
    }
    QWidget::keyPressEvent(event);
}

void Window::toggleShaderEdition()
{
    shaderEditVisible = !shaderEditVisible;
    if (!shaderEditVisible) {
        removeDockWidget(shaderDock);
        return;
    }
    shaderDock->setVisible(true);
    const QSize hint = sizeHint();
    resize(hint.width() + 400, hint.height());
    addDockWidget(Qt::RightDockWidgetArea, shaderDock, Qt::Vertical);
}

void Window::editFragShader()
{
    fragButton->setEnabled(false);
    vertButton->setEnabled(true);
    editedShaderType = 2;
    if (!shaderEdit->getShader(2)->isEmpty())
        shaderEdit->loadShader(2);
    else
        loadShaderFile(shaderName->toLatin1() + ".fs", 2);
}

void Window::editVertexShader()
{
    fragButton->setEnabled(true);
    vertButton->setEnabled(false);
    editedShaderType = 1;
    if (!shaderEdit->getShader(1)->isEmpty())
        shaderEdit->loadShader(1);
    else
        loadShaderFile(shaderName->toLatin1() + ".vs", 1);
}

void Window::changeTexCubeHandle(QString text)
{
    if (QString* name = findName(cubeTexNames, text))
        changeTexCube(name);
}

void Window::changeTex2DHandle(QString text)
{
    if (QString* name = findName(tex2DNames, text))
        changeTex2D(name);
}

void Window::changeShaderHandle(QString text)
{
    if (QString* name = findName(shaderNames, text))
        changeShader(name);
}

void Window::resetEditor()
{
    shaderEdit->clear();
    shaderEdit->fragmentSource = QString();
    shaderEdit->vertexSource = QString();
    shaderEdit->fragmentEdited = false;
    shaderEdit->vertexEdited = false;
}

void Window::changeTexturePath(QString*& path, const QString* name)
{
    // Texture paths are never catalogue strings: the old one goes at once.
    delete path;
    path = new QString("textures/" + *name);
    resetEditor();
    glWidget->initShaderAndTextures();
    glWidget->setFocus(Qt::OtherFocusReason);
}

void Window::changeTexCube(QString* name)
{
    changeTexturePath(glWidget->texCubePath, name);
}

void Window::changeTex2D(QString* name)
{
    changeTexturePath(glWidget->tex2DPath, name);
}

void Window::changeShader(QString* name)
{
    // Until the first selection both names are strings of their own, made from the argument.
    if (!isCatalogueString(shaderName))
        delete shaderName;
    if (!isCatalogueString(glWidget->shaderName))
        delete glWidget->shaderName;
    shaderName = name;
    glWidget->shaderName = name;

    resetEditor();
    glWidget->reloadShader();
    if (shaderEditVisible) {
        loadShaderFile(name->toLatin1() + ".vs", 1);
        loadShaderFile(name->toLatin1() + ".fs", 2);
        fragButton->setEnabled(false);
        vertButton->setEnabled(true);
        editedShaderType = 2;
    }
    glWidget->setFocus(Qt::OtherFocusReason);
}

void Window::loadShaderFile(const QByteArray& fileName, int type)
{
    shaderEdit->loadDocument(fileName, type);
}
