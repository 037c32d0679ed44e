#include "mainwindow.h"

#include "assets.h"
#include "follow.h"
#include "glcompat.h"
#include "glwidget.h"
#include "model.h"
#include "modelchoice.h"
#include "picture.h"
#include "shaderedit.h"
#include "uniforms.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    // A desktop of no area (no screen at all) has no three quarters to fill.
    if (desktop.isEmpty())
        return false;
    const int windowArea = window.width() * window.height();
    const int desktopArea = desktop.width() * desktop.height();
    return float(windowArea) / float(desktopArea) >= 0.75f;
}

void showAtStartupSize(QMainWindow& window)
{
    window.resize(window.sizeHint());
    // Without a screen (the offscreen platform, a display with none left) the hint is the size.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize();
    if (opensMaximized(window.geometry().size(), desktop))
        window.showMaximized();
    else
        window.setVisible(true);
}

namespace {
// The box is as wide as its longest name, counted in characters. Left to itself it would lay out
// the text of every item, several times over, whenever the window's layout asks for its size: a
// thousand names made the start-up a tenth slower. No item has an icon, so the box keeps no room
// for one.
void sizeByLongestName(QComboBox* box, const QVector<QString*>& names)
{
    int longest = 1;
    for (const QString* name : names)
        longest = std::max(longest, int(name->size()));
    box->setIconSize(QSize(0, 0));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(longest);
}

// All names in one list model, made at once: the box's own model would make an item of several
// roles for each name, and tell its views of each. The box adds and removes names in it later as
// in its own.
void fillComboBox(QComboBox* box, const QVector<QString*>& names)
{
    QStringList texts;
    texts.reserve(names.size());
    for (const QString* name : names)
        texts.append(*name);
    box->setModel(new QStringListModel(texts, box));
    sizeByLongestName(box, names);
}

QString* findName(const QVector<QString*>& names, const QString& text)
{
    for (QString* name : names) {
        if (*name == text)
            return name;
    }
    return nullptr;
}

// Lists the asset folders' pairs, cube maps and 2D textures as new heap strings.
void scanCatalogue(QVector<QString*>& shaders, QVector<QString*>& cubes, QVector<QString*>& tex2Ds)
{
    QSet<QString> taken;
    Catalogue::scanDirectory("shaders", Catalogue::classifyShaderEntry, taken,
                             {{Catalogue::Kind::ShaderPair, &shaders}});
    taken.clear();
    Catalogue::scanDirectory("textures", Catalogue::classifyTextureEntry, taken,
                             {{Catalogue::Kind::CubeMap, &cubes}, {Catalogue::Kind::Texture2D, &tex2Ds}});
    // The boxes list the names in this order; the folders give them in no useful one.
    for (QVector<QString*>* names : {&shaders, &cubes, &tex2Ds})
        Catalogue::sortNames(*names);
}

// The icon built into the program, its pictures read only when they are asked for. The window
// system is offered the small one: a start-up that decodes the large picture for it spends more
// on its icon than on all of its widgets. Larger sizes come from the large picture.
class BuiltInIconEngine : public glcompat::SizedIconEngine
{
public:
    BuiltInIconEngine()
        : SizedIconEngine({QSize(smallSide, smallSide)})
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const bool small = size.width() <= smallSide && size.height() <= smallSide;
        QPixmap& picture = small ? smallPicture : largePicture;
        if (picture.isNull())
            picture.load(small ? ":/icons/glslpad-64.png" : ":/icons/glslpad.png");
        if (picture.size() == size || picture.isNull())
            return picture;
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(largeSide, largeSide));
    }

    QIconEngine* clone() const override { return new BuiltInIconEngine(*this); }

private:
    static constexpr int smallSide = 64;
    static constexpr int largeSide = 256;
    QPixmap smallPicture;
    QPixmap largePicture;
};

QIcon builtInIcon()
{
    return QIcon(new BuiltInIconEngine);
}

// Both pictures, for a window system that shows large icons too.
QIcon fullBuiltInIcon()
{
    QIcon icon(":/icons/glslpad.png");
    icon.addFile(":/icons/glslpad-64.png");
    return icon;
}
} // namespace

// The resources live in the static core library: nothing would link them in without this call.
static void linkBuiltInResources()
{
    Q_INIT_RESOURCE(glslpad);
}

Window::Window(const char* shader, const char* tex2D, const char* cubePrefix, QWidget* parent)
    : QMainWindow(parent)
    , shaderName(new QString(QString::fromLatin1(shader)))
{
    linkBuiltInResources();
    setWindowIcon(builtInIcon());
    createMenu();
    createDock();
    fillNames();
    createCentralArea(shader, tex2D, cubePrefix);
    glWidget->installEventFilter(this);
    uniformsDock = new UniformsDock(glWidget, this);

    fileFollower = new FileFollower([this] { return followedFiles(); }, this);
    connect(fileFollower, &FileFollower::changed, this, &Window::followFileChanges);
}

Window::~Window()
{
    // The models' buffers go while the viewport's context is still there.
    delete objectChoice;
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

// The icon of the installed theme matches the menu entry's. Looking for it searches the icon
// theme's folders, which takes longer than anything else the window builds: the small built-in
// icon stands in until the first frame has been drawn (the viewport's first paint event; see
// eventFilter).
void Window::takeThemeIcon()
{
    const QIcon themed = QIcon::fromTheme("glslpad");
    setWindowIcon(themed.isNull() ? fullBuiltInIcon() : themed);
}

void Window::savePicture()
{
    const QString offered = Picture::defaultFileName(*glWidget->shaderName, objectChoice->drawn());
    const QString chosen = QFileDialog::getSaveFileName(this, QString::fromUtf8("Save picture"),
                                                        QDir::current().filePath(offered),
                                                        "Pictures (*.png *.jpg *.jpeg)");
    if (chosen.isEmpty())
        return;
    const QString path = Picture::fileName(chosen);
    const QImage frame = glWidget->picture();
    const Catalogue::SaveResult result = Picture::save(frame, path);
    if (!result.saved) {
        QMessageBox::warning(this, "Save picture", "Cannot save picture " + path + ": " + result.reason);
        return;
    }
    glWidget->appendPaneNote(
        QString("Picture saved to %1 (%2 x %3).").arg(path).arg(frame.width()).arg(frame.height()),
        PaneMark::program);
}

void Window::createMenu()
{
    auto* bar = new QMenuBar(this);
    auto* menu = new QMenu("Shaders", this);
    QAction* toggle = menu->addAction("Toggle shader edition area", this,
                                      &Window::toggleShaderEdition);
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QAction* save = menu->addAction("Save shader", this, &Window::saveShader);
    save->setShortcut(QKeySequence::Save);
    QAction* picture = menu->addAction(QString::fromUtf8("Save picture\u2026"), this, &Window::savePicture);
    picture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    QAction* uniforms = menu->addAction("Toggle uniforms", this, &Window::toggleUniforms);
    uniforms->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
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

    connect(fragButton, &QPushButton::clicked, this, &Window::editFragShader);
    connect(vertButton, &QPushButton::clicked, this, &Window::editVertexShader);
    connect(validateButton, &QPushButton::clicked, shaderEdit, &ShaderEdit::validate);
    connect(resetFragmentButton, &QPushButton::clicked, shaderEdit, &ShaderEdit::resetFragment);
    connect(resetVertexButton, &QPushButton::clicked, shaderEdit, &ShaderEdit::resetVertex);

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
    // The dock's own close button, and clicks on the pane's log lines.
    shaderDock->installEventFilter(this);
    compileOutput->viewport()->installEventFilter(this);
}

void Window::fillNames()
{
    scanCatalogue(shaderNames, cubeTexNames, tex2DNames);
}

void Window::createCentralArea(const char* shader, const char* tex2D, const char* cubePrefix)
{
    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    auto* parameters = new QGroupBox("Parameters", central);
    auto* grid = new QGridLayout(parameters);
    // Four labels and boxes share the row: half the usual room between them, so that the window
    // still fits a narrow screen with the shader edition area beside the viewport.
    grid->setHorizontalSpacing(parameters->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) / 2);

    struct Selector {
        const char* label;
        const QVector<QString*>& names;
        QString startName;
        void (Window::*slot)(QString);
        QComboBox*& box;
    };
    // A texture argument that names no file selects nothing, whatever name of the box it spells.
    const QString cubeStart = Catalogue::namesCubeMap(cubePrefix)
        ? Catalogue::cubeStartName(QString::fromLatin1(cubePrefix)) : QString();
    const QString tex2DStart = Catalogue::namesImageFile(tex2D)
        ? Catalogue::tex2DStartName(QString::fromLatin1(tex2D)) : QString();
    const Selector selectors[] = {
        {"Cube texture:", cubeTexNames, cubeStart, &Window::changeTexCubeHandle, cubeTexBox},
        {"2D texture:", tex2DNames, tex2DStart, &Window::changeTex2DHandle, tex2DBox},
        {"Shader:", shaderNames, QString::fromLatin1(shader), &Window::changeShaderHandle, shaderBox},
    };
    int column = 0;
    for (const Selector& selector : selectors) {
        grid->addWidget(new QLabel(selector.label, parameters), 0, column++);
        auto* box = new QComboBox(parameters);
        selector.box = box;
        fillComboBox(box, selector.names);
        // A narrow screen may squeeze the box below its names' width, eliding them, down to about
        // its arrow, so that the window fits there with the shader edition area beside the viewport.
        box->setMinimumWidth(box->fontMetrics().height());
        showSelection(box, selector.startName);
        // Only a user's choice emits textActivated, also when the current item is chosen again.
        connect(box, &QComboBox::textActivated, this, selector.slot);
        // Once its popup closes, chosen or not, the keys go to the view again.
        box->view()->window()->installEventFilter(this);
        grid->addWidget(box, 0, column++);
    }
    grid->addWidget(new QLabel("Object:", parameters), 0, column++);
    objectBox = new QComboBox(parameters);
    objectBox->setObjectName("objectBox");
    objectBox->view()->window()->installEventFilter(this);
    grid->addWidget(objectBox, 0, column++);
    // The box holds one row: height the window gains goes to the viewport.
    parameters->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    centralLayout->addWidget(parameters);

    glcompat::setDefaultViewportFormat();

    glWidget = new GLWidget(this, shader, tex2D, cubePrefix, this);
    objectChoice = new ObjectChoice(glWidget, objectBox, ModelFiles::scan(), this);
    connect(objectBox, &QComboBox::textActivated, objectChoice, &ObjectChoice::choose);
    setWindowTitle(tr("GLSL example"));
    centralLayout->addWidget(glWidget, 1);
    setCentralWidget(central);
    glWidget->setFocus(Qt::OtherFocusReason);
}

bool Window::isComboBoxPopup(const QObject* object) const
{
    for (const QComboBox* box : {cubeTexBox, tex2DBox, shaderBox, objectBox}) {
        if (box && object == box->view()->window())
            return true;
    }
    return false;
}

bool Window::isCatalogueString(const QString* name) const
{
    for (const QVector<QString*>* names : {&shaderNames, &cubeTexNames, &tex2DNames}) {
        if (names->contains(const_cast<QString*>(name)))
            return true;
    }
    return false;
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == shaderDock && event->type() == QEvent::Close) {
        // Closed by its own button: the next Ctrl+T shows it again, and the keys work at once.
        shaderEditVisible = false;
        glWidget->setFocus(Qt::OtherFocusReason);
    } else if (watched == glWidget && event->type() == QEvent::Paint) {
        // Once the event has been handled, the frame is drawn and on its way to the screen.
        glWidget->removeEventFilter(this);
        QTimer::singleShot(0, this, &Window::takeThemeIcon);
    } else if (event->type() == QEvent::Hide && isComboBoxPopup(watched)) {
        glWidget->setFocus(Qt::PopupFocusReason);
    } else if (watched == compileOutput->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton && !compileOutput->textCursor().hasSelection())
            openLoggedLine(compileOutput->cursorForPosition(click->pos()).block());
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window::openLoggedLine(const QTextBlock& logLine)
{
    const LoggedLine logged = loggedLineOf(logLine);
    const int type = logged.stage;
    if (type == PaneMark::program || !stageCanBeShown(type))
        return;
    if (!shaderEditVisible)
        toggleShaderEdition();
    if (editedShaderType != type || shaderEdit->document()->isEmpty())
        editStage(type);

    shaderEdit->showLine(logged.line);
    shaderEdit->setFocus(Qt::OtherFocusReason);
}

// A stage shows its stored text, or else its file, which must open; what it holds is the
// editor's to read and judge.
bool Window::stageCanBeShown(int type)
{
    if (!shaderEdit->getShader(type)->isEmpty())
        return true;
    QFile file;
    return Catalogue::openAssetFile(file, Catalogue::shaderStagePath(*shaderName, type), QIODevice::ReadOnly);
}

void Window::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape || key == 'q' || key == 'Q') {
        close();
    } else if (key == 'h' || key == 'H') {
        glWidget->Usage();
    } else if (key == 'c' || key == 'C') {
        objectChoice->cycle();
    } else if (key == 'w' || key == 'W') {
        glWidget->wireframe = !glWidget->wireframe;
        glWidget->updateGL();
    } else if (key == Qt::Key_Space) {
        glWidget->toggleClock();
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
    placeDock(shaderDock);
}

void Window::toggleUniforms()
{
    if (!uniformsDock->isHidden()) {
        removeDockWidget(uniformsDock);
        glWidget->setFocus(Qt::OtherFocusReason);
        return;
    }
    placeDock(uniformsDock);
}

// On the right, the uniforms below the shader edition area when both are shown.
void Window::placeDock(QDockWidget* dock)
{
    dock->setVisible(true);
    const int dockWidth = std::max(preferredDockWidth, dock->minimumSizeHint().width());
    makeRoomForDock(dockWidth);
    addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
    if (!shaderDock->isHidden() && !uniformsDock->isHidden())
        splitDockWidget(shaderDock, uniformsDock, Qt::Vertical);
    resizeDocks({dock}, {dockWidth}, Qt::Horizontal);
}

// A window that has room for the dock beside its viewport keeps its size, and the dock takes its
// width from the viewport. A narrower one grows to its hint's width (in which the dock does not
// count yet) plus the dock's, but no wider than the screen's available area. The window never
// shrinks and keeps its height: a size the user chose stays.
void Window::makeRoomForDock(int dockWidth)
{
    if (isMaximized() || isFullScreen())
        return;
    int wanted = sizeHint().width() + dockWidth;
    if (const QScreen* screen = this->screen()) {
        const int frame = frameGeometry().width() - geometry().width();
        wanted = std::min(wanted, screen->availableGeometry().width() - frame);
    }
    if (wanted > width())
        resize(wanted, height());
}

void Window::editFragShader()
{
    editStage(2);
}

void Window::editVertexShader()
{
    editStage(1);
}

// The stage shown is read from memory once visited, from its file before; only the other stage's
// button can be pressed.
void Window::editStage(int type)
{
    fragButton->setEnabled(type != 2);
    vertButton->setEnabled(type != 1);
    editedShaderType = type;
    if (!shaderEdit->getShader(type)->isEmpty())
        shaderEdit->loadShader(type);
    else
        loadShaderFile(Catalogue::stageFileName(*shaderName, type), type);
}

void Window::changeTexCubeHandle(QString text)
{
    choose(cubeTexNames, text, &Window::changeTexCube, cubeTexBox,
           Catalogue::cubeStartName(*glWidget->texCubePath), EditedText::Kept);
}

void Window::changeTex2DHandle(QString text)
{
    choose(tex2DNames, text, &Window::changeTex2D, tex2DBox, Catalogue::tex2DStartName(*glWidget->tex2DPath),
           EditedText::Kept);
}

void Window::changeShaderHandle(QString text)
{
    choose(shaderNames, text, &Window::changeShader, shaderBox, *shaderName, EditedText::Lost);
}

// A choice that would throw edited text away is asked first; declined, the box shows the current
// selection again.
void Window::choose(const QVector<QString*>& names, const QString& text, void (Window::*change)(QString*),
                    QComboBox* box, const QString& current, EditedText edits)
{
    // The question's event loop sees the folders' events; the catalogue's strings must stay
    // until the choice is made.
    const FileFollower::Pause pause(*fileFollower);
    QString* name = findName(names, text);
    if (!name)
        return;
    if (edits == EditedText::Kept || mayDiscardEditedText())
        (this->*change)(name);
    else
        showSelection(box, current);
}

void Window::showSelection(QComboBox* box, const QString& name)
{
    box->setCurrentIndex(box->findData(name, Qt::DisplayRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

bool Window::mayDiscardEditedText()
{
    if (!shaderEdit->holdsUnsavedText())
        return true;
    QMessageBox question(QMessageBox::Question, "Edited shader text",
                         "The edited shader text is not saved in any file and will be lost.",
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setDefaultButton(QMessageBox::Cancel);
    question.setEscapeButton(QMessageBox::Cancel);
    const int answer = question.exec();
    if (answer != QMessageBox::Save)
        return answer == QMessageBox::Discard;
    saveShader();
    return !shaderEdit->holdsUnsavedText();
}

void Window::saveShader()
{
    const FileFollower::Pause pause(*fileFollower);
    QStringList failures;
    bool written = false;
    for (int type : {2, 1}) {
        if (shaderEdit->stageHoldsUnsavedText(type))
            written = saveStage(type, failures) == StageSave::Written || written;
    }
    if (!failures.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, "Cannot save", failures.join('\n'), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText); // a file name is shown as it is, whatever it holds
        box.exec();
    }
    if (!written)
        return;
    glWidget->reloadShader();
    glWidget->updateGL();
}

Window::StageSave Window::saveStage(int type, QStringList& failures)
{
    const QString path = Catalogue::shownPath(Catalogue::shaderStagePath(*shaderName, type));
    if (shaderEdit->fileChangedSinceRead(type)) {
        QMessageBox question(QMessageBox::Question, "File changed on disk",
                             path + " changed on disk after it was loaded. Save the edited text over it?",
                             QMessageBox::Save | QMessageBox::Cancel, this);
        question.setTextFormat(Qt::PlainText);
        question.setDefaultButton(QMessageBox::Cancel);
        question.setEscapeButton(QMessageBox::Cancel);
        if (question.exec() != QMessageBox::Save)
            return StageSave::Declined;
    }
    const QString reason = shaderEdit->saveStage(type);
    if (reason.isEmpty())
        return StageSave::Written;
    failures << "Cannot save " + path + ": " + reason;
    return StageSave::Failed;
}

void Window::closeEvent(QCloseEvent* event)
{
    const FileFollower::Pause pause(*fileFollower);
    if (mayDiscardEditedText())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

void Window::resetEditor()
{
    shaderEdit->showNoStage();
    shaderEdit->fragmentSource = QString();
    shaderEdit->vertexSource = QString();
    shaderEdit->fragmentEdited = false;
    shaderEdit->vertexEdited = false;
    shaderEdit->fragmentFileText = QString();
    shaderEdit->vertexFileText = QString();
    shaderEdit->fragmentFileRead = false;
    shaderEdit->vertexFileRead = false;
}

void Window::changeTexturePath(QString*& path, const QString* name)
{
    // Texture paths are never catalogue strings: the old one goes at once.
    delete path;
    path = new QString("textures/" + *name);
    // The edited texts and their flags stay: the rebuild uses them, as F5 does.
    glWidget->initShaderAndTextures();
    fileFollower->restart();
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
    glWidget->userUniforms->forgetValues();
    glWidget->reloadShader();
    if (shaderEditVisible) {
        loadShaderFile(Catalogue::stageFileName(*name, 1), 1);
        loadShaderFile(Catalogue::stageFileName(*name, 2), 2);
        fragButton->setEnabled(false);
        vertButton->setEnabled(true);
        editedShaderType = 2;
    }
    fileFollower->restart();
    glWidget->setFocus(Qt::OtherFocusReason);
}

void Window::loadShaderFile(const QByteArray& fileName, int type)
{
    shaderEdit->loadDocument(fileName, type);
}

// --- Following the files on disk -----------------------------------------------------------------

FollowedFiles Window::followedFiles() const
{
    const QList<QByteArray> textures = glWidget->textureFiles();
    return {Catalogue::shaderStagePath(*shaderName, 1), Catalogue::shaderStagePath(*shaderName, 2), textures,
            QFileInfo(*glWidget->tex2DPath).path()};
}

void Window::followFileChanges(const FileChanges& changes)
{
    if (changes.folders)
        refreshCatalogue();
    if (!changes.stages.isEmpty())
        followStageFiles(changes.stages);
    if (changes.texture2D || changes.cubeMap)
        followTextureFiles(changes);
}

// Rebuilt as F5 would; the editor takes up the new files where it holds nothing of its own.
void Window::followStageFiles(const QList<int>& types)
{
    QList<int> kept;
    for (int type : {2, 1}) {
        if (types.contains(type) && !shaderEdit->followFile(type))
            kept << type;
    }
    glWidget->reloadShader();
    for (int type : kept) {
        glWidget->appendPaneNote(Catalogue::shownPath(Catalogue::shaderStagePath(*shaderName, type))
                                     + " changed on disk; the editor keeps the edited text.",
                                 type);
    }
    glWidget->updateGL();
}

// Not a texture choice: the program, the editor and the pane stay as they are.
void Window::followTextureFiles(const FileChanges& changes)
{
    if (changes.texture2D)
        glWidget->reloadTexture2D();
    if (changes.cubeMap)
        glWidget->reloadCubeMap();
    glWidget->updateGL();
}

void Window::refreshCatalogue()
{
    QVector<QString*> shaders;
    QVector<QString*> cubes;
    QVector<QString*> tex2Ds;
    scanCatalogue(shaders, cubes, tex2Ds);
    refreshBox(shaderNames, shaderBox, shaders, *shaderName);
    refreshBox(cubeTexNames, cubeTexBox, cubes, Catalogue::cubeStartName(*glWidget->texCubePath));
    refreshBox(tex2DNames, tex2DBox, tex2Ds, Catalogue::tex2DStartName(*glWidget->tex2DPath));
    for (QVector<QString*>* found : {&shaders, &cubes, &tex2Ds})
        qDeleteAll(*found);
    objectChoice->setModels(ModelFiles::scan());
}

void Window::refreshBox(QVector<QString*>& names, QComboBox* box, const QVector<QString*>& found,
                        const QString& current)
{
    for (const QString* name : found) {
        if (!findName(names, *name)) {
            // In its place in the sorted list, which the box shows in the same order.
            auto* added = new QString(*name);
            names.append(added);
            Catalogue::sortNames(names);
            box->insertItem(names.indexOf(added), *added);
        }
    }
    for (int i = names.size() - 1; i >= 0; --i) {
        QString* name = names[i];
        // The current pair's string is the viewport's own too: it stays while it is current.
        if (findName(found, *name) || *name == current || name == shaderName || name == glWidget->shaderName)
            continue;
        box->removeItem(box->findData(*name, Qt::DisplayRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
        names.remove(i);
        delete name;
    }
    sizeByLongestName(box, names);
}
