/*
 * Checks that saving a shader file either replaces it completely or leaves the old state in place.
 * Each table row names a starting state, which placeOld builds with relative paths once a WorkDir
 * exists; the test then calls Catalogue::saveFileAtomically once and inspects the disk. Folder
 * listings compared around the save reveal stray temporary files. Success rows also check mode
 * bits and symlinks, failure rows the reported reason.
 */
#include "assets.h"
#include "testsupport.h"

#include <QtTest>

#include <dirent.h>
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
    // mkdir fails on an existing folder, so this needs a working directory without either one.
    if (mkdir("shaders", 0755) != 0 || mkdir("elsewhere", 0755) != 0)
        return false;
    if (kind == "no file")
        return true;
    if (kind == "directory in the file's place")
        return mkdir(name.constData(), 0755) == 0;
    // The link text is resolved from the link's own folder, hence the "../" to get from shaders to
    // elsewhere.
    if (kind == "symlink to a file in another folder")
        return writeByteNamedFile("elsewhere/target.fs", "old\n") && symlink("../elsewhere/target.fs", name.constData()) == 0;
    if (!writeByteNamedFile(name, "old\n"))
        return false;
    // Only the old file is made here; the test sets the limit later, so that this write is not cut
    // short.
    if (kind == "file, size limit")
        return true;
    if (kind == "file of mode 0640")
        return chmod(name.constData(), 0640) == 0;
    // An unknown kind returns false, so a misspelled row fails in setup.
    return kind == "file";
}
} // namespace

// Writing a whole file or nothing, by the bytes of its path.
class tst_SaveFile : public QObject
{
    Q_OBJECT

private slots:
    void savedWhole_data();
    void savedWhole();
    void failedSaveLeavesTheOldFile_data();
    void failedSaveLeavesTheOldFile();
};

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
            << QByteArray("file") << name << true << "Permission denied";
        QTest::addRow("directory in the file's place%s", spelling)
            << QByteArray("directory in the file's place") << name << false << "Is a directory";
        QTest::addRow("folder missing%s", spelling)
            << QByteArray("no folder") << name << false << "No such file or directory";
        // The size limit stands in for a full disk, so the expected text is that of EFBIG, not
        // ENOSPC.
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

QTEST_MAIN(tst_SaveFile)
#include "tst_savefile.moc"
