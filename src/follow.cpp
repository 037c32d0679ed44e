#include "follow.h"

#include "assets.h"
#include "model.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace {
QtMessageHandler messagesBeforeWatching = nullptr;

// The toolkit warns once for every watch the system refuses; the follower says it once itself.
void quietWatchRefusals(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith("inotify_add_watch"))
        return;
    if (messagesBeforeWatching)
        messagesBeforeWatching(type, context, message);
}

// Which file a name stands for now: its device and inode, or nothing when there is none.
QByteArray fileIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    const qint64 fields[] = {qint64(info.st_dev), qint64(info.st_ino)};
    return QByteArray(reinterpret_cast<const char*>(fields), int(sizeof fields));
}

QByteArray stageStamp(const Catalogue::ShaderFile& file)
{
    return QByteArray::number(int(file.status)) + ':' + file.bytes;
}

QList<QByteArray> stampsOfTextures(const QList<QByteArray>& files)
{
    QList<QByteArray> stamps;
    for (const QByteArray& file : files)
        stamps << file + ':' + Catalogue::fileStamp(file);
    return stamps;
}
} // namespace

FileFollower::FileFollower(Selection selection, QObject* parent)
    : QObject(parent)
    , selection(std::move(selection))
    , watcher(new QFileSystemWatcher(this))
{
    settleTimer.setSingleShot(true);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::eventSeen);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        foldersChanged = true;
        eventSeen();
    });
    connect(&settleTimer, &QTimer::timeout, this, &FileFollower::settled);
    restart();
}

void FileFollower::restart()
{
    const FollowedFiles files = selection();
    watch(files);
    readStamps(files);
}

void FileFollower::wrote(const QByteArray& path, const QByteArray& bytes)
{
    for (int stage = 0; stage < 2; ++stage) {
        if (stagePaths[stage] == path)
            stageStamps[stage] = stageStamp({Catalogue::ShaderFile::Status::Read, bytes, {}, {}});
    }
}

FileFollower::Pause::Pause(FileFollower& follower)
    : follower(follower)
{
    ++follower.pauses;
}

FileFollower::Pause::~Pause()
{
    if (--follower.pauses == 0 && follower.reportDeferred) {
        // Once the command is over and its caller has seen its end.
        follower.reportDeferred = false;
        follower.settleTimer.start(0);
    }
}

// Each event puts the report off, up to capMs after the first event of the burst: an editor's
// save is several events, and a program that writes without a pause is still followed.
void FileFollower::eventSeen()
{
    if (!burst.isValid())
        burst.start();
    const qint64 left = capMs - burst.elapsed();
    settleTimer.start(int(std::clamp<qint64>(left, 0, settleMs)));
}

void FileFollower::settled()
{
    if (pauses > 0 || reporting) {
        reportDeferred = true;
        return;
    }
    burst.invalidate();
    reporting = true;
    report();
    reporting = false;
    if (reportDeferred) {
        reportDeferred = false;
        settleTimer.start(0);
    }
}

void FileFollower::report()
{
    FileChanges changes;
    changes.folders = foldersChanged;
    foldersChanged = false;
    // The window's catalogue changes first, then the selection's files are looked at again:
    // watched again before they are read, so that no later change goes unseen.
    if (changes.folders)
        emit changed(changes);
    const FollowedFiles files = selection();
    watch(files);
    const QByteArray oldStages[2] = {stageStamps[0], stageStamps[1]};
    const QList<QByteArray> oldTextures = textureStamps;
    readStamps(files);
    FileChanges fileChanges;
    for (int stage = 0; stage < 2; ++stage) {
        if (stageStamps[stage] != oldStages[stage])
            fileChanges.stages << stage + 1;
    }
    fileChanges.texture2D = textureStamps.value(0) != oldTextures.value(0);
    fileChanges.cubeMap = textureStamps.mid(1) != oldTextures.mid(1);
    if (fileChanges.files())
        emit changed(fileChanges);
}

void FileFollower::readStamps(const FollowedFiles& files)
{
    stagePaths[0] = files.vertex;
    stagePaths[1] = files.fragment;
    for (int stage = 0; stage < 2; ++stage)
        stageStamps[stage] = stageStamp(Catalogue::readShaderFile(stagePaths[stage]));
    textureStamps = stampsOfTextures(files.textures);
}

// The selection's files and their folders. A watch follows an inode: a name that stands for
// another file now (renamed over, made again) is watched anew, and a missing file is seen through
// its folder once it is made.
void FileFollower::watch(const FollowedFiles& files)
{
    QStringList wanted;
    QStringList folders{"shaders", "textures", ModelFiles::folder, files.texture2DFolder};
    for (const QByteArray& file : QList<QByteArray>{files.vertex, files.fragment} + files.textures) {
        if (file.isEmpty())
            continue;
        wanted << QFile::decodeName(file);
        folders << QFileInfo(wanted.last()).path();
    }
    folders.removeAll(QString());
    folders.removeDuplicates();

    QStringList stale;
    for (const QString& path : watcher->files()) {
        if (!wanted.contains(path) || fileIdentity(path) != watchedFiles.value(path))
            stale << path;
    }
    for (const QString& path : watcher->directories()) {
        if (!folders.contains(path))
            stale << path;
    }
    if (!stale.isEmpty())
        watcher->removePaths(stale);
    for (const QString& path : stale)
        watchedFiles.remove(path);

    QStringList missing;
    const QStringList watched = watcher->files() + watcher->directories();
    for (const QString& path : wanted + folders) {
        if (!watched.contains(path))
            missing << path;
    }
    // Read before the watch is set: a file replaced in between is seen as changed next time.
    QHash<QString, QByteArray> identities;
    for (const QString& path : missing)
        identities.insert(path, fileIdentity(path));
    watchPaths(missing);
    for (const QString& path : watcher->files()) {
        if (!watchedFiles.contains(path))
            watchedFiles.insert(path, identities.value(path));
    }
}

void FileFollower::watchPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    messagesBeforeWatching = qInstallMessageHandler(quietWatchRefusals);
    const QStringList failed = watcher->addPaths(paths);
    qInstallMessageHandler(messagesBeforeWatching);
    for (const QString& path : failed) {
        // A path that does not exist cannot be watched; only a refusal of the system is told.
        if (refusalSaid || !QFileInfo::exists(path))
            continue;
        std::fprintf(stderr, "glslpad: the system refuses to watch %s (too many watches); "
                             "files changed on disk are not followed.\n",
                     QFile::encodeName(path).constData());
        refusalSaid = true;
    }
}
