/*
 * Switches the viewport between three built-in objects and models read from files, and keeps the
 * combo box in step. A choice that is built in or still kept is drawn at once; another starts a
 * load, whose result comes back by signal, is turned into GL buffers and then drawn. The name
 * being loaded ties the two halves together: results and progress under another name are dropped.
 * Buffers are shared between the viewport and a short list, latest first, and the viewport's
 * context is made current before that list lets go of them. The last functions take the object's
 * name from the command line.
 */
#include "modelchoice.h"

#include "assets.h"
#include "glwidget.h"
#include "modelloader.h"

#include <QComboBox>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// A load that takes longer than this shows Assimp's progress.
constexpr qint64 progressAfterMs = 500;
// A model loaded before the viewport has its GL context waits for it this long at a time.
constexpr int contextWaitMs = 50;

// Returns -1 for a name that is not built in. The list's order is turned into the viewport's
// numbers: cube at 0 gives 1, sphere at 1 gives 2, teapot at 2 gives (2 + 1) % 3 = 0.
int builtInIndex(const QString& name)
{
    // objectIndex: 0 teapot, 1 cube, 2 sphere.
    const int position = ObjectChoice::builtInObjects.indexOf(name);
    return position < 0 ? -1 : (position + 1) % 3;
}
} // namespace

// The order counts: builtInIndex computes the viewport's number from the position here.
const QStringList ObjectChoice::builtInObjects{"cube", "sphere", "teapot"};

ObjectChoice::ObjectChoice(GLWidget* viewport, QComboBox* box, const QStringList& models, QObject* parent)
    : QObject(parent)
    , viewport(viewport)
    , box(box)
    , loader(new ModelLoader(this))
    , models(models)
{
    connect(loader, &ModelLoader::finished, this, &ObjectChoice::loaded);
    connect(loader, &ModelLoader::progressed, this, &ObjectChoice::progressed);
    fillBox();
    showInBox(current());
}

ObjectChoice::~ObjectChoice()
{
    // The buffers go in the viewport's context, which must still exist.
    viewport->makeCurrent();
    // The viewport and the kept list share the buffers, so both must let go while the context is
    // current.
    viewport->model.reset();
    kept.clear();
}

QString ObjectChoice::drawn() const
{
    switch (viewport->objectIndex) {
    case 0:
        return "teapot";
    case 1:
        return "cube";
    case 2:
        return "sphere";
    case FrameScene::modelObject:
        return viewport->model ? drawnModel : QString();
    default:
        return QString();
    }
}

QString ObjectChoice::current() const
{
    // A load under way counts as the current choice, though the previous object is still drawn.
    return loadingName.isEmpty() ? drawn() : loadingName;
}

bool ObjectChoice::isLoading() const
{
    return !loadingName.isEmpty();
}

void ObjectChoice::fillBox()
{
    const QStringList items = builtInObjects + models;
    box->clear();
    box->addItems(items);
    // As wide as the longest name, as the other boxes are, without laying out every item.
    int longest = 1;
    for (const QString& item : items)
        longest = std::max(longest, int(item.size()));
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(longest);
    // An explicit minimum lets the layout squeeze the box below the width of its longest name.
    box->setMinimumWidth(box->fontMetrics().height());
}

void ObjectChoice::showInBox(const QString& name)
{
    // A name that is not listed gives index -1, which leaves the box with nothing selected.
    box->setCurrentIndex(box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ObjectChoice::setModels(const QStringList& found)
{
    QStringList listed = found;
    // The model drawn or loading stays listed while it is current.
    for (const QString& name : {drawn(), loadingName}) {
        if (!name.isEmpty() && builtInIndex(name) < 0 && !listed.contains(name))
            listed.append(name);
    }
    if (listed.size() != found.size())
        listed = Catalogue::sortedNames(listed);
    // Refilling would clear the selection, so an unchanged list leaves the box alone.
    if (listed == models)
        return;
    models = listed;
    fillBox();
    showInBox(current());
}

// Returns false, changing nothing, for a name neither built in nor listed. True means the choice
// was taken up: a load it starts may still fail later.
bool ObjectChoice::choose(const QString& name)
{
    const int index = builtInIndex(name);
    if (index < 0 && !models.contains(name))
        return false;
    showInBox(name);
    loader->cancel();
    // With the name cleared, a late result of the cancelled load no longer matches in loaded.
    loadingName.clear();
    if (index >= 0) {
        // Of the models, the two used last stay.
        if (kept.size() >= keptModels) {
            viewport->makeCurrent();
            kept.erase(kept.begin() + keptModels - 1, kept.end());
        }
        viewport->objectIndex = index;
        viewport->updateGL();
        emit drawnChanged(name);
    } else if (const std::shared_ptr<ModelBuffers> buffers = keptBuffers(name)) {
        drawModel(name, buffers);
    } else {
        loadingName = name;
        loadClock.start();
        viewport->showModelLine("Loading " + ModelFiles::label(name) + " \u2026");
        loader->load(name);
    }
    return true;
}

void ObjectChoice::cycle()
{
    const QStringList items = builtInObjects + models;
    // A current name that is not in the list has index -1, so the cycle starts again at the first
    // item; the last item wraps round to it too.
    choose(items.value((items.indexOf(current()) + 1) % items.size()));
}

void ObjectChoice::progressed(const QString& name, int percent)
{
    if (name != loadingName || loadClock.elapsed() < progressAfterMs)
        return;
    viewport->showModelLine("Loading " + ModelFiles::label(name) + " \u2026 " + QString::number(percent) + "%");
}

void ObjectChoice::loaded(const QString& name, const ModelLoad& result)
{
    if (name != loadingName)
        return;
    if (result.status != ModelLoad::Status::Loaded) {
        loadFailed(result.line(ModelFiles::label(name)));
        return;
    }
    if (!viewport->isValid()) {
        // Not shown yet: the buffers are made once the viewport has its context.
        QTimer::singleShot(contextWaitMs, this, [this, name, result] { loaded(name, result); });
        return;
    }
    viewport->makeCurrent();
    std::shared_ptr<ModelBuffers> buffers;
    try {
        buffers = std::make_shared<ModelBuffers>(*result.mesh);
    } catch (const std::bad_alloc&) {
        // Making the buffers can run out of memory too, for instance on the copy of the indices to
        // 16 bits.
        loadFailed(ModelLoad{ModelLoad::Status::TooLarge, {}, {}}.line(ModelFiles::label(name)));
        return;
    }
    // Cleared before drawModel emits drawnChanged, so that directly connected slots no longer find
    // a load under way.
    loadingName.clear();
    viewport->showModelLine(result.line(ModelFiles::label(name)));
    drawModel(name, buffers);
}

void ObjectChoice::loadFailed(const QString& line)
{
    loadingName.clear();
    viewport->showModelLine(line);
    // The box shows the object still drawn.
    showInBox(drawn());
}

void ObjectChoice::drawModel(const QString& name, const std::shared_ptr<ModelBuffers>& buffers)
{
    keep(name, buffers);
    drawnModel = name;
    viewport->model = buffers;
    viewport->objectIndex = FrameScene::modelObject;
    viewport->updateGL();
    emit drawnChanged(name);
}

std::shared_ptr<ModelBuffers> ObjectChoice::keptBuffers(const QString& name) const
{
    for (const Kept& k : kept) {
        if (k.name == name)
            return k.buffers;
    }
    return nullptr;
}

void ObjectChoice::keep(const QString& name, const std::shared_ptr<ModelBuffers>& buffers)
{
    // An earlier entry of the same name goes first, so a name is held once and moves to the front
    // when drawn again.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.name == name; }),
               kept.end());
    kept.prepend({name, buffers});
    if (kept.size() > keptModels) {
        viewport->makeCurrent();
        kept.erase(kept.begin() + keptModels, kept.end());
    }
}

// Removes the first "--object" and the argument after it, whatever that is, from argv. The result
// is empty both without the option and without its name; nameMissing tells the two apart.
QString takeObjectArgument(int& argc, char** argv, bool* nameMissing)
{
    *nameMissing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--object") != 0)
            continue;
        const bool hasName = i + 1 < argc;
        const QString name = hasName ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        *nameMissing = !hasName;
        const int taken = hasName ? 2 : 1;
        // The bound takes in argv[argc], so the closing null moves down too: with argc 4 and the
        // option at 1, argv[3] and argv[4] move to 1 and 2, and argc becomes 2.
        for (int j = i; j + taken <= argc; ++j)
            argv[j] = argv[j + taken];
        argc -= taken;
        return hasName ? name : QString();
    }
    return QString();
}

QString unknownObjectLine(const QString& name)
{
    return "glslpad: no object " + name + " (cube, sphere, teapot or a file in " + ModelFiles::folder + "/)";
}
