#include "assets.h"
#include "testsupport.h"

#include <QtTest>

#include <QProcess>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {
// A stage file's name the toolkit spells, and one whose bytes are not UTF-8.
const QByteArray plainName = "shaders/pair.fs";
// 0xe9 opens a three-byte UTF-8 sequence, which the dot cannot continue. The escape ends at the
// dot because that is no hex digit.
const QByteArray byteName = "shaders/caf\xe9.fs";

QByteArray fileBytes(const QByteArray& path)
{
    const Catalogue::ShaderFile file = Catalogue::readShaderFile(path);
    return file.status == Catalogue::ShaderFile::Status::Read ? file.bytes : QByteArray("<unreadable>");
}

// The entries of a folder by their bytes, sorted: a temporary file left behind shows here.
QList<QByteArray> entries(const QByteArray& folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list, so the "folder missing" rows compare
    // empty with empty.
    if (DIR* dir = opendir(folder.constData())) {
        while (const dirent* entry = readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isSymlink(const QByteArray& path)
{
    // lstat looks at the link itself; stat would follow it and report the target's type.
    struct stat info {};
    return lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

mode_t modeOf(const QByteArray& path)
{
    struct stat info {};
    // Follows symlinks and masks off the file type, leaving permission bits such as 0640; 0 means
    // that stat failed.
    return stat(path.constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(0);
}

// The file at `name` as a row sets it up before the save.
bool placeOld(const QByteArray& kind, const QByteArray& name)
{
    if (mkdir("shaders", 0755) != 0 || mkdir("elsewhere", 0755) != 0)
        return false;
    if (kind == "no file")
        return true;
    if (kind == "directory in the file's place")
        return mkdir(name.constData(), 0755) == 0;
    if (kind == "symlink to a file in another folder")
        return writeByteNamedFile("elsewhere/target.fs", "old\n") && symlink("../elsewhere/target.fs", name.constData()) == 0;
    if (!writeByteNamedFile(name, "old\n"))
        return false;
    if (kind == "file, size limit")
        return true;
    if (kind == "file of mode 0640")
        return chmod(name.constData(), 0640) == 0;
    return kind == "file";
}

// The ordinary user the rule is tried as, besides the user running the suite, and a group of
// that user's other than its own.
constexpr uid_t ordinaryUser = 65534;
constexpr gid_t ordinaryGroup = 65534;
constexpr gid_t secondGroup = 100;
// Set in the child that runs the rule's rows as the ordinary user.
const char ordinaryUserVariable[] = "GLSLPAD_SAVEFILE_AS_ORDINARY_USER";

// The whole identity of the ordinary user: access() checks the real ids, so seteuid would not do.
// The display is opened before, with the running user's credentials.
bool becomeOrdinaryUser()
{
    const gid_t groups[] = {ordinaryGroup, secondGroup};
    if (setgroups(2, groups) != 0 || setgid(ordinaryGroup) != 0 || setuid(ordinaryUser) != 0)
        return false;
    // A changed identity makes the process undumpable, and LeakSanitizer's end-of-run check of
    // the sanitizer build could then not stop its threads.
    return prctl(PR_SET_DUMPABLE, 1) == 0;
}

struct FileState {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

FileState stateOf(const QByteArray& path)
{
    struct stat info {};
    if (stat(path.constData(), &info) != 0)
        return {};
    return {mode_t(info.st_mode & 07777), info.st_uid, info.st_gid, info.st_ino, info.st_nlink};
}

// The file a row of the rule sets up before the save; "elsewhere/link" is a second name of it
// where the row makes one.
bool placeForRule(const QByteArray& kind, const QByteArray& name, bool asRoot)
{
    if (mkdir("shaders", 0755) != 0 || mkdir("elsewhere", 0755) != 0)
        return false;
    if (kind == "symlink that points at itself")
        return symlink(name.mid(8).constData(), name.constData()) == 0;
    if (!writeByteNamedFile(name, "old\n"))
        return false;
    const char* path = name.constData();
    if (kind == "read-only file (0444)")
        return chmod(path, 0444) == 0;
    if (kind == "group-readable file (0440)")
        return chmod(path, 0440) == 0;
    if (kind == "setgid file (02755)")
        return chmod(path, 02755) == 0;
    if (kind == "setuid, setgid and sticky file (07755)")
        return chmod(path, 07755) == 0;
    if (kind == "file of another owner and group")
        return asRoot ? chown(path, 12345, 12346) == 0 : chown(path, uid_t(-1), secondGroup) == 0;
    if (kind == "file with a second hard link")
        return link(path, "elsewhere/link") == 0;
    if (kind == "writable file in a folder that cannot be written")
        return chmod("shaders", 0555) == 0;
    return false;
}

// The reason a row's save is refused with, for the user saving; empty where it is saved.
QString refusalFor(const QByteArray& kind, bool asRoot)
{
    if (kind == "symlink that points at itself")
        return "Too many levels of symbolic links";
    if (asRoot)
        return QString(); // root may write any file and any folder
    if (kind == "read-only file (0444)" || kind == "group-readable file (0440)")
        return "Permission denied";
    if (kind == "writable file in a folder that cannot be written")
        return "the folder shaders cannot be written (Permission denied)";
    return QString();
}
} // namespace

// Writing a whole file or nothing, by the bytes of its path.
class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedWhole_data();
    void savedWhole();
    void failedSaveLeavesTheOldFile_data();
    void failedSaveLeavesTheOldFile();
    void oneRuleForEveryName_data();
    void oneRuleForEveryName();
    void oneRuleForAnOrdinaryUser();
};

void tst_SaveFile::initTestCase()
{
    if (qEnvironmentVariableIsSet(ordinaryUserVariable))
        QVERIFY2(becomeOrdinaryUser(), std::strerror(errno));
}

void tst_SaveFile::savedWhole_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("written"); // the file that holds the new bytes afterwards
    QTest::addColumn<int>("mode");

    for (const QByteArray& name : {plainName, byteName}) {
        const char* spelling = name == plainName ? "" : ", name not UTF-8";
        QTest::addRow("new file%s", spelling) << QByteArray("no file") << name << name << int(0666 & ~0022);
        QTest::addRow("file replaced%s", spelling) << QByteArray("file") << name << name << 0644;
        // 0640 differs from the 0644 a new file gets under the test's umask, so losing the old
        // mode would show.
        QTest::addRow("mode 0640 kept%s", spelling) << QByteArray("file of mode 0640") << name << name << 0640;
        QTest::addRow("symlink kept, target replaced%s", spelling)
            << QByteArray("symlink to a file in another folder") << name << QByteArray("elsewhere/target.fs") << 0644;
    }
}

void tst_SaveFile::savedWhole()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, written);
    QFETCH(int, mode);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // The umask belongs to the whole process; fixing it makes the expected modes independent of
    // the caller's: 0666 & ~0022 is 0644.
    const mode_t mask = umask(0022);
    QVERIFY(placeOld(kind, name));
    // With no old file, the listing must gain exactly one entry: mid(8) drops "shaders/" and
    // leaves, for example, "pair.fs".
    const QList<QByteArray> shadersBefore = kind == "no file" ? QList<QByteArray>{name.mid(8)} : entries("shaders");
    const QList<QByteArray> elsewhereBefore = entries("elsewhere");

    const QByteArray contents = "void main()\n{\n    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
    const Catalogue::SaveResult result = Catalogue::saveFileAtomically(name, contents);
    umask(mask);

    QVERIFY2(result.saved, qPrintable(result.reason));
    QCOMPARE(fileBytes(written), contents);
    QCOMPARE(fileBytes(name), contents);
    QCOMPARE(int(modeOf(written)), mode);
    // Renaming a new file over the link would pass the byte checks on name, but leave a regular
    // file here.
    QCOMPARE(isSymlink(name), kind.startsWith("symlink"));
    // No temporary file is left in either folder.
    QCOMPARE(entries("shaders"), shadersBefore);
    QCOMPARE(entries("elsewhere"), elsewhereBefore);
}

void tst_SaveFile::failedSaveLeavesTheOldFile_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<QString>("reason");

    for (const QByteArray& name : {plainName, byteName}) {
        const char* spelling = name == plainName ? "" : ", name not UTF-8";
        QTest::addRow("folder that cannot be written%s", spelling)
            << QByteArray("file") << name << true << "the folder shaders cannot be written (Permission denied)";
        QTest::addRow("directory in the file's place%s", spelling)
            << QByteArray("directory in the file's place") << name << false << "Is a directory";
        QTest::addRow("folder missing%s", spelling)
            << QByteArray("no folder") << name << false << "No such file or directory";
        QTest::addRow("disk full while writing%s", spelling)
            << QByteArray("file, size limit") << name << false << "File too large";
    }
}

void tst_SaveFile::failedSaveLeavesTheOldFile()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, name);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(QString, reason);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0); // an ordinary user may go in
    if (kind != "no folder")
        QVERIFY(placeOld(kind, name));
    const QList<QByteArray> before = entries("shaders");
    const QByteArray oldBytes = fileBytes(name);

    Catalogue::SaveResult result;
    {
        // Both guards live only in this block and are destroyed before the checks below, the limit
        // first; result is declared outside to outlast them.
        std::unique_ptr<OrdinaryUser> user;
        if (asOrdinaryUser) {
            user = std::make_unique<OrdinaryUser>();
            if (!user->isActive())
                QSKIP("cannot take an ordinary user's permissions here");
        }
        std::unique_ptr<FileSizeLimit> limit;
        if (kind.endsWith("size limit")) {
            limit = std::make_unique<FileSizeLimit>();
            QVERIFY(limit->isActive());
        }
        result = Catalogue::saveFileAtomically(name, QByteArray(4096, 'x'));
    }
    QVERIFY(!result.saved);
    QCOMPARE(result.reason, reason);
    QCOMPARE(fileBytes(name), oldBytes);
    QCOMPARE(entries("shaders"), before);
}

void tst_SaveFile::oneRuleForEveryName_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("name");

    for (const QByteArray& name : {plainName, byteName}) {
        const char* spelling = name == plainName ? "" : ", name not UTF-8";
        for (const char* kind : {"read-only file (0444)", "group-readable file (0440)", "setgid file (02755)",
                                 "setuid, setgid and sticky file (07755)", "symlink that points at itself",
                                 "file of another owner and group", "file with a second hard link",
                                 "writable file in a folder that cannot be written"})
            QTest::addRow("%s%s", kind, spelling) << QByteArray(kind) << name;
    }
}

// The same rule for a name the toolkit spells and for one it cannot, run by the suite's user and,
// under root, by an ordinary user too (oneRuleForAnOrdinaryUser): a file the user may not write is
// refused, and a saved file keeps its mode, owner, group and links.
void tst_SaveFile::oneRuleForEveryName()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, name);
    const bool asRoot = geteuid() == 0;

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(placeForRule(kind, name, asRoot));
    const FileState before = stateOf(name);
    const QList<QByteArray> shadersBefore = entries("shaders");
    const QList<QByteArray> elsewhereBefore = entries("elsewhere");
    const QByteArray oldBytes = fileBytes(name);

    const QByteArray contents = "void main() {}\n";
    const Catalogue::SaveResult result = Catalogue::saveFileAtomically(name, contents);
    const QString refusal = refusalFor(kind, asRoot);
    const FileState after = stateOf(name);
    chmod("shaders", 0755); // so that the folder can be removed

    QCOMPARE(result.reason, refusal);
    QCOMPARE(result.saved, refusal.isEmpty());
    QCOMPARE(entries("shaders"), shadersBefore); // nothing left beside the file
    QCOMPARE(entries("elsewhere"), elsewhereBefore);
    if (!result.saved) {
        QCOMPARE(fileBytes(name), oldBytes);
        QCOMPARE(isSymlink(name), kind.startsWith("symlink"));
        return;
    }
    QCOMPARE(fileBytes(name), contents);
    QCOMPARE(QString::number(after.mode, 8), QString::number(before.mode, 8));
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.links, before.links);
    if (kind == "file with a second hard link") {
        QCOMPARE(after.inode, before.inode);
        QCOMPARE(fileBytes("elsewhere/link"), contents);
    }
}

// The rows above in a child that opens the display as root and then becomes the ordinary user.
void tst_SaveFile::oneRuleForAnOrdinaryUser()
{
    if (geteuid() != 0)
        QSKIP("the suite runs as an ordinary user already: oneRuleForEveryName was that run");
    // A temporary folder the ordinary user may write, wherever the suite's own is.
    WorkDir tmp;
    QVERIFY(chmod(QFile::encodeName(tmp.path()).constData(), 01777) == 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ordinaryUserVariable, "1");
    environment.insert("TMPDIR", tmp.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"oneRuleForEveryName"});
    QVERIFY2(child.waitForStarted(deadline()), qPrintable(child.errorString()));
    QVERIFY(child.waitForFinished(deadline()));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : tst_SaveFile::oneRuleForEveryName(file with a second hard link, name not UTF-8)"),
             output.constData());
}

QTEST_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
