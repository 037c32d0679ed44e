#ifndef GLSLPAD_FOLLOW_H
#define GLSLPAD_FOLLOW_H

// Following the files of the current selection while other programs change them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QFileSystemWatcher;

// The files a selection is drawn from, by the bytes of their paths.
struct FollowedFiles {
    QByteArray vertex;
    QByteArray fragment;
    QList<QByteArray> textures; // the 2D texture's file first (empty when none), then the cube's faces
    QString texture2DFolder;    // where a 2D texture that names no file yet would appear
};

// What changed on disk since it was last read, written or reported.
struct FileChanges {
    bool folders = false;  // an asset folder gained or lost an entry
    QList<int> stages;     // the shader types (1 vertex, 2 fragment) whose files hold other bytes
    bool texture2D = false;
    bool cubeMap = false;
    bool files() const { return !stages.isEmpty() || texture2D || cubeMap; }
};

// Watches the selection's files and the asset folders, waits for a burst of events to settle,
// and reports what changed. It follows names, not inodes: a file replaced by a rename is watched
// again under its name, whatever still holds the old one. A report is never made inside another,
// nor while a pause lives: what is seen then is reported once the last pause ends.
class FileFollower : public QObject
{
    Q_OBJECT

public:
    using Selection = std::function<FollowedFiles()>;
    explicit FileFollower(Selection selection, QObject* parent = nullptr);

    // The selection changed: its files are followed from what they hold now.
    void restart();
    // This program wrote the file: it now holds these bytes, which are no change to report.
    void wrote(const QByteArray& path, const QByteArray& bytes);

    // While one lives, commands and their questions see the catalogue and the files stay put.
    class Pause
    {
    public:
        explicit Pause(FileFollower& follower);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        FileFollower& follower;
    };

    // A burst is reported this long after its last event, and a stream that does not stop at
    // least once in capMs.
    static constexpr int settleMs = 200;
    static constexpr int capMs = 1000;

signals:
    void changed(const FileChanges& changes);

private:
    void eventSeen();
    void settled();
    void report();
    void watch(const FollowedFiles& files);
    void watchPaths(const QStringList& paths);
    void readStamps(const FollowedFiles& files);

    Selection selection;
    QFileSystemWatcher* watcher = nullptr;
    QTimer settleTimer;
    QElapsedTimer burst; // since the first event not yet reported
    bool foldersChanged = false;
    int pauses = 0;
    bool reporting = false;
    bool reportDeferred = false;
    bool refusalSaid = false;

    // What each followed file held when it was last read or written: the stage files' bytes (an
    // editor's save may keep size and times), the images' states.
    QByteArray stagePaths[2];
    QByteArray stageStamps[2];
    QList<QByteArray> textureStamps;
    // The device and inode each watched file name had when its watch was set.
    QHash<QString, QByteArray> watchedFiles;
};

#endif
