/*
 * Checks how asset files are named, found, opened and read through the Catalogue functions, with
 * most cases held in Qt Test data tables. Tests that touch the disk first create a WorkDir, put
 * fixtures in it and then pass relative names to the code under test, so the WorkDir has to
 * outlive those calls. Fixture names can be raw bytes, because a file name on disk need not be
 * valid UTF-8, and the expected names hold one character per byte. Classification and start names
 * are checked by plain calls with no file behind them. The memory test has to run ahead of the
 * others, since a process's peak memory does not fall again.
 */
#include "assets.h"
#include "testpng.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using Catalogue::Kind;

// Qt Test stores table cells as QVariant, so an enum used as a column type has to be declared as a
// metatype. The macro specialises a Qt template and therefore has to stand outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(Catalogue::Kind)
Q_DECLARE_METATYPE(Catalogue::ShaderFile::Status)

namespace {

// Makes one entry below the working directory by the bytes of its path: a regular file, a FIFO
// with no writer, a symlink to a device, a directory, a file no one may read, or a symlink to a
// regular file.
bool makeEntry(const QByteArray& kind, const QByteArray& path, const QByteArray& contents = "text\n")
{
    if (kind == "fifo")
        return mkfifo(path.constData(), 0644) == 0;
    // /dev/zero has no end of file, so a reader that opened it and read to the end would not
    // finish. Linking to the existing device needs no root rights, as creating a device node
    // would.
    if (kind == "device")
        return symlink("/dev/zero", path.constData()) == 0;
    if (kind == "directory")
        return mkdir(path.constData(), 0755) == 0;
    // The target is made first, so "entry.fs" becomes a link to a real "entry.fs.target". The link
    // text is resolved from the folder that holds the link, so for this kind the path must be a
    // bare name without a folder part.
    if (kind == "link to a file")
        return makeEntry("file", path + ".target", contents) && symlink((path + ".target").constData(), path.constData()) == 0;
    // Every kind not matched above ends up here, "file" and "unreadable" as well as an unknown
    // word. A caller that wants no entry at all must therefore not call this function.
    FILE* file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    // A short write counts as failure, but the file is still closed before the result is returned.
    // The result of fclose matters too, because buffered bytes may reach the disk only then.
    const bool written = std::fwrite(contents.constData(), 1, size_t(contents.size()), file) == size_t(contents.size());
    const bool closed = std::fclose(file) == 0;
    // Permissions are removed last, since the file had to be open for writing to receive its
    // contents.
    return written && closed && (kind != "unreadable" || chmod(path.constData(), 0) == 0);
}

QStringList texts(const QVector<QString*>& names)
{
    // The strings are copied so that a comparison looks at the text and not at pointer values. The
    // pointers still belong to the caller.
    QStringList list;
    for (const QString* name : names)
        list << *name;
    return list;
}

// Exactly this many bytes of a valid shader, padded with comment lines.
QByteArray shaderOfSize(qint64 size)
{
    QByteArray text = "void main() {}\n";
    const QByteArray line = "//" + QByteArray(61, 'x') + "\n";
    while (text.size() + line.size() <= size)
        text += line;
    if (text.size() < size)
        text += "//" + QByteArray(int(size - text.size() - 3), 'y') + "\n";
    return text;
}

} // namespace

// The asset module on its own: names, files and images, with no window and no GL.
class tst_AssetFiles : public QObject
{
    Q_OBJECT

private slots:
    // First: the process's peak memory is still the toolkit's own.
    void oversizedImageIsJudgedByItsHeader();
    // Qt Test does not run a slot ending in _data as a test. It calls it before the test of the
    // same name, which then runs once for each row. Tests run in the order they are declared here.
    void declaredSize_data();
    void declaredSize();
    void imageSuffixSearch_data();
    void imageSuffixSearch();

    void openAssetFile_data();
    void openAssetFile();
    void openingNeedsReadPermission();

    void shaderFileSizeLimit_data();
    void shaderFileSizeLimit();
    void shaderFileTextMode_data();
    void shaderFileTextMode();
    void shaderStagePathKeepsTheBytes_data();
    void shaderStagePathKeepsTheBytes();

    void classify_data();
    void classify();
    void addEntryTakesEachNameOnce();
    void missingDirectoryListsNothing();

    void startNames_data();
    void startNames();
};

// Decoded, the picture would take 400 MB; its header alone rules it out.
void tst_AssetFiles::oversizedImageIsJudgedByItsHeader()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("huge.png", blackPng(20000, 20000)));
    QCOMPARE(QImageReader("huge.png").size(), QSize(20000, 20000)); // the fixture is what it claims

    // The baseline is taken after the fixture has been built and its header read, so their cost is
    // not counted as growth. Had an earlier test already pushed the peak above 400 MB, a full
    // decode would show no growth and this check would prove nothing.
    const qint64 peakBefore = peakResidentKiB();
    QVERIFY(Catalogue::readAssetImage("huge.png", 16384).isNull());
    const qint64 growth = peakResidentKiB() - peakBefore;
    // The bound is 102400 KiB. Decoding at one byte per pixel would need 20000 * 20000 = 400000000
    // bytes, or 390625 KiB, so even the most compact full decode stands out clearly from ordinary
    // noise.
    QVERIFY2(growth < 100 * 1024, qPrintable(QString("peak grew by %1 KiB").arg(growth)));
}

void tst_AssetFiles::declaredSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("read"); // an empty image has no pixels
    QTest::newRow("both sides at the limit") << QSize(8, 8) << QSize(8, 8);
    // The limit applies to each side and not to the area: 9 x 1 is only 9 pixels and is refused,
    // while 8 x 8 has 64 and is read.
    QTest::newRow("one pixel too wide") << QSize(9, 1) << QSize(0, 0);
    QTest::newRow("one pixel too tall") << QSize(1, 9) << QSize(0, 0);
}

void tst_AssetFiles::declaredSize()
{
    QFETCH(QSize, size);
    QFETCH(QSize, read);
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.save("picture.png", solidImage(size.width(), size.height(), Qt::green)));

    const QImage image = Catalogue::readAssetImage("picture.png", 8);
    // A null QImage reports a size of 0 x 0, so this one comparison covers both the accepted and
    // the refused rows.
    QCOMPARE(image.size(), read);
}

void tst_AssetFiles::imageSuffixSearch_data()
{
    QTest::addColumn<QByteArrayList>("files"); // written in this order, each a solid image
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("found");            // index into files of the image read; -1: none

    QTest::newRow("a path without suffix finds .png") << QByteArrayList{"pic.png"} << QByteArray("pic") << 0;
    QTest::newRow("a path without suffix finds .jpg") << QByteArrayList{"pic.jpg"} << QByteArray("pic") << 0;
    // Both files exist, and the one without a suffix is written second. Finding index 1 shows that
    // the exact path wins over an added suffix, whatever the order of creation.
    QTest::newRow("the exact path comes first") << QByteArrayList{"pic.png", "pic"} << QByteArray("pic") << 1;
    QTest::newRow("suffixes in the reader's order: jpg before png")
        << QByteArrayList{"pic.png", "pic.jpg"} << QByteArray("pic") << 1;
    // The second file is a decoy: it would be found only if a suffix were added to a path that
    // already names a file.
    QTest::newRow("a full path is read as it is") << QByteArrayList{"pic.png", "pic.png.jpg"}
                                                  << QByteArray("pic.png") << 0;
    QTest::newRow("no file of that name") << QByteArrayList{"other.png"} << QByteArray("pic") << -1;
    QTest::newRow("suffixes are lower case") << QByteArrayList{"pic.PNG"} << QByteArray("pic") << -1;
    // In UTF-8 the byte E9 must be followed by continuation bytes, and 'x' is not one, so this
    // name would not survive a round trip through UTF-8 decoding.
    QTest::newRow("a name of bytes that are not UTF-8") << QByteArrayList{"t\xe9x.png"} << QByteArray("t\xe9x") << 0;
    QTest::newRow("a name in UTF-8") << QByteArrayList{"gr\xc3\xbcn.png"} << QByteArray("gr\xc3\xbcn") << 0;
}

void tst_AssetFiles::imageSuffixSearch()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArray, path);
    QFETCH(int, found);
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // The colour tells which file was read: blue for index 0, red for index 1. A row can list at
    // most two files, or the lookup runs past the array.
    const QColor colours[] = {QColor(0, 0, 255), QColor(255, 0, 0)};
    for (int i = 0; i < files.size(); ++i) {
        // The format follows the name, and anything not ending in .jpg holds PNG data, including
        // the file called just "pic". makeEntry is used here because it takes the name as bytes.
        const char* format = files[i].endsWith(".jpg") ? "JPG" : "PNG";
        QVERIFY(makeEntry("file", files[i], encoded(solidImage(4, 4, colours[i]), format)));
    }

    const QImage image = Catalogue::readAssetImage(path, 64);
    // The rows that expect no image must leave here, because -1 is not a valid index into the
    // colours below.
    if (found < 0) {
        QVERIFY(image.isNull());
        return;
    }
    QVERIFY(!image.isNull());
    // JPEG is lossy, so a solid colour may come back slightly changed. The tolerance of 8 allows
    // for that and still keeps blue and red far apart.
    QVERIFY2(closeTo(image.pixel(1, 1), colours[found].rgb(), 8), qPrintable(colourName(image.pixel(1, 1))));
}

void tst_AssetFiles::openAssetFile_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("opens");
    QTest::newRow("regular file") << QByteArray("file") << true;
    QTest::newRow("symlink to a regular file") << QByteArray("link to a file") << true;
    QTest::newRow("FIFO with no writer") << QByteArray("fifo") << false;
    QTest::newRow("symlink to /dev/zero") << QByteArray("device") << false;
    QTest::newRow("directory") << QByteArray("directory") << false;
    QTest::newRow("missing") << QByteArray("missing") << false;
}

// Only a regular file opens, and opening returns at once: a FIFO with no writer would block.
void tst_AssetFiles::openAssetFile()
{
    QFETCH(QByteArray, kind);
    QFETCH(bool, opens);
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray path = "entry.fs";
    // "missing" is not a kind makeEntry knows; passing it on would create a regular file.
    if (kind != "missing")
        QVERIFY(makeEntry(kind, path));

    QFile file;
    QCOMPARE(Catalogue::openAssetFile(file, path, QIODevice::ReadOnly), opens);
    // A refused entry must also leave the QFile closed, so the return value and the state of the
    // object have to agree.
    QCOMPARE(file.isOpen(), opens);
    if (opens)
        QCOMPARE(file.readAll(), QByteArray("text\n"));
    // The same entry goes through the shader and image readers as well, so a special file has to
    // be turned away on those routes too and must not make them hang.
    QCOMPARE(Catalogue::readShaderFile(path).status,
             opens ? Catalogue::ShaderFile::Status::Read : Catalogue::ShaderFile::Status::Unreadable);
    // This holds for the rows that open as well: their contents are "text\n", which is no image,
    // so the result is null for a different reason.
    QCOMPARE(Catalogue::readAssetImage(path, 64), QImage());
}

void tst_AssetFiles::openingNeedsReadPermission()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(makeEntry("unreadable", "closed.fs"));
    // The folder must stay searchable for group and others, because the user changes below.
    // Otherwise the open could fail at the folder, and the test would pass without the file's own
    // mode having been tried.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // Root may read a file whatever its mode, so the check means something only without root's
    // rights. The fixture and the folder's permissions have to be set up before this point. Being
    // declared after dir, this object is destroyed before it.
    OrdinaryUser user;
    if (!user.isActive())
        QSKIP("cannot drop root's file permissions here");
    QFile file;
    QVERIFY(!Catalogue::openAssetFile(file, "closed.fs", QIODevice::ReadOnly));
    QCOMPARE(Catalogue::readShaderFile("closed.fs").status, Catalogue::ShaderFile::Status::Unreadable);
}

void tst_AssetFiles::shaderFileSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Catalogue::ShaderFile::Status>("status");
    QTest::addColumn<QString>("tooLarge");
    const qint64 limit = Catalogue::maxShaderFileSize;
    // The rows and the numbers in the message below are built on 16777216, so a changed limit
    // fails here and not in a confusing text comparison.
    QCOMPARE(limit, qint64(16) * 1024 * 1024);
    QTest::newRow("exactly 16 MiB") << limit << Catalogue::ShaderFile::Status::Read << QString();
    // One byte over still rounds to 16.0 MiB, the same figure as the limit, so only the exact
    // count of 16777217 bytes in the message shows the difference.
    QTest::newRow("16 MiB and one byte")
        << limit + 1 << Catalogue::ShaderFile::Status::TooLarge
        << "File too large: shaders/big.fs holds 16.0 MiB (16777217 bytes); shader files of more than 16.0 MiB are not read.";
}

void tst_AssetFiles::shaderFileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(Catalogue::ShaderFile::Status, status);
    QFETCH(QString, tooLarge);
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QByteArray text = shaderOfSize(size);
    // Confirms the padding arithmetic first; a fixture one byte off would test the wrong side of
    // the limit.
    QCOMPARE(qint64(text.size()), size);
    QVERIFY(dir.write("shaders/big.fs", text));

    const Catalogue::ShaderFile file = Catalogue::readShaderFile("shaders/big.fs");
    QCOMPARE(file.status, status);
    QCOMPARE(file.tooLarge, tooLarge);
    // A file that is too large must hand back no bytes at all, not a truncated beginning.
    QCOMPARE(file.bytes.size(), status == Catalogue::ShaderFile::Status::Read ? text.size() : 0);
}

void tst_AssetFiles::shaderFileTextMode_data()
{
    // The open mode travels as an int, which Qt Test can store without a further metatype, and the
    // test turns it back into OpenMode.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("bytes as they are") << int(QIODevice::ReadOnly) << QByteArray("a\r\nb\n");
    // The file holds five bytes, and text mode drops the CR, leaving four.
    QTest::newRow("text mode reads CR LF as LF") << int(QIODevice::ReadOnly | QIODevice::Text) << QByteArray("a\nb\n");
}

void tst_AssetFiles::shaderFileTextMode()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, bytes);
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("stage.vs", "a\r\nb\n"));
    const Catalogue::ShaderFile file = Catalogue::readShaderFile("stage.vs", QIODevice::OpenMode(mode));
    QCOMPARE(file.status, Catalogue::ShaderFile::Status::Read);
    QCOMPARE(file.bytes, bytes);
}

void tst_AssetFiles::shaderStagePathKeepsTheBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("path");
    // Type 1 selects the .vs suffix and type 2 the .fs suffix.
    QTest::newRow("vertex") << QString("phong") << 1 << QByteArray("shaders/phong.vs");
    QTest::newRow("fragment") << QString("phong") << 2 << QByteArray("shaders/phong.fs");
    QTest::newRow("one byte per character, not UTF-8")
        << QString::fromLatin1("caf\xe9") << 1 << QByteArray("shaders/caf\xe9.vs");
    // The name holds the bytes C3 A9 as two characters, and each must become one byte again.
    // Encoding the name as UTF-8 would give C3 83 C2 A9 and point to a file that does not exist.
    QTest::newRow("UTF-8 bytes stay as listed")
        << QString::fromLatin1("caf\xc3\xa9") << 2 << QByteArray("shaders/caf\xc3\xa9.fs");
}

void tst_AssetFiles::shaderStagePathKeepsTheBytes()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QByteArray, path);
    QCOMPARE(Catalogue::shaderStagePath(name, type), path);
}

void tst_AssetFiles::classify_data()
{
    QTest::addColumn<bool>("shaderFolder");
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("name");

    // The two helpers differ only in the first column, which decides whether classify() calls the
    // shader or the texture classifier.
    const auto shader = [](const char* row, const QByteArray& entry, Kind kind, const QString& name) {
        QTest::newRow(row) << true << entry << kind << name;
    };
    const auto texture = [](const char* row, const QByteArray& entry, Kind kind, const QString& name) {
        QTest::newRow(row) << false << entry << kind << name;
    };
    shader("vertex stage", "phong.vs", Kind::ShaderPair, "phong");
    shader("fragment stage", "onlyfrag.fs", Kind::ShaderPair, "onlyfrag");
    shader("a further character after the suffix", "long.vsx", Kind::Skipped, "");
    shader("suffix in capitals", "upper.VS", Kind::Skipped, "");
    shader("suffix in mixed case", "mixed.Fs", Kind::Skipped, "");
    shader("backup file", "backup.fs~", Kind::Skipped, "");
    shader("no suffix", "plain", Kind::Skipped, "");
    shader("the suffix alone", "vs", Kind::Skipped, "");
    shader("another suffix", "other.glsl", Kind::Skipped, "");
    // The name is the part before the first dot and needs at least two characters. "a.vs" has one,
    // ".hidden.vs" has none, and "x..fs" has one however many dots follow, so all three are
    // skipped.
    shader("a base of one character", "a.vs", Kind::Skipped, "");
    shader("a leading dot", ".hidden.vs", Kind::Skipped, "");
    shader("one character, then two dots", "x..fs", Kind::Skipped, "");
    shader("a base of two characters", "ab.vs", Kind::ShaderPair, "ab");
    shader("two dots name the part before the first", "multi.part.vs", Kind::ShaderPair, "multi");
    shader("an underscore is part of a shader name", "x_y.z.fs", Kind::ShaderPair, "x_y");
    shader("a space is part of the name", "with space.fs", Kind::ShaderPair, "with space");
    shader("a byte that is not UTF-8 is one character", "caf\xe9.vs", Kind::ShaderPair, QString::fromLatin1("caf\xe9"));
    shader("UTF-8 is read one byte per character", "caf\xc3\xa9.fs", Kind::ShaderPair,
           QString::fromLatin1("caf\xc3\xa9"));
    shader("an image is no shader", "crate.png", Kind::Skipped, "");

    texture("png image", "crate.png", Kind::Texture2D, "crate");
    texture("jpg image", "wood.jpg", Kind::Texture2D, "wood");
    texture("cube face", "uffizi_front.png", Kind::CubeMap, "uffizi");
    // The row title is built from the face word, which addRow can format and newRow, used in the
    // helper, cannot. The files are sky_back.jpg, sky_up.jpg and so on, all with the prefix "sky".
    for (const char* face : {"_back", "_up", "_down", "_left", "_right"})
        QTest::addRow("cube face %s", face) << false << "sky" + QByteArray(face) + ".jpg" << Kind::CubeMap << QString("sky");
    // Finding a face word and cutting the name are separate matters: "_front" makes this a cube
    // map, but the prefix ends at the first underscore, giving "my" and not "my_sky".
    texture("two underscores name the part before the first", "my_sky_front.png", Kind::CubeMap, "my");
    // The face word may stand anywhere with its underscore: "_up" is found in "cat_upper" and
    // "_back" in "pre_backdrop". "backup" contains both words but no underscore, so it remains a
    // 2D texture.
    texture("a face word inside a longer word", "cat_upper.png", Kind::CubeMap, "cat");
    texture("a face word inside a longer word, jpg", "pre_backdrop.jpg", Kind::CubeMap, "pre");
    texture("a face word without its underscore", "backup.png", Kind::Texture2D, "backup");
    texture("face words are lower case", "ground_Up.png", Kind::Texture2D, "ground_Up");
    texture("no face word", "stone_top.png", Kind::Texture2D, "stone_top");
    // An empty prefix does not turn the entry into a skipped one, so code that uses the name has
    // to cope with an empty string.
    texture("a face word at the start gives an empty prefix", "_left.png", Kind::CubeMap, "");
    texture("suffix in capitals", "img.PNG", Kind::Skipped, "");
    texture("gif", "img.gif", Kind::Skipped, "");
    texture("jpeg", "img.jpeg", Kind::Skipped, "");
    texture("a further suffix", "img.png.bak", Kind::Skipped, "");
    texture("a base of one character", "i.png", Kind::Skipped, "");
    texture("a leading dot", ".hidden.png", Kind::Skipped, "");
    texture("the suffix word alone", "png", Kind::Skipped, "");
    texture("a face in capitals", "sky_up.PNG", Kind::Skipped, "");
    texture("two dots name the part before the first", "two.dots.png", Kind::Texture2D, "two");
    texture("bytes that are not UTF-8", "\xff\xfe.png", Kind::Texture2D, QString::fromLatin1("\xff\xfe"));
    texture("a cube prefix in UTF-8", "\xc3\xa9t\xc3\xa9_up.png", Kind::CubeMap, QString::fromLatin1("\xc3\xa9t\xc3\xa9"));
    texture("a shader is no texture", "phong.vs", Kind::Skipped, "");
}

void tst_AssetFiles::classify()
{
    QFETCH(bool, shaderFolder);
    QFETCH(QByteArray, entry);
    QFETCH(Kind, kind);
    QFETCH(QString, name);
    const Catalogue::Entry judged = shaderFolder ? Catalogue::classifyShaderEntry(entry.constData())
                                                 : Catalogue::classifyTextureEntry(entry.constData());
    QCOMPARE(judged.kind, kind);
    QCOMPARE(judged.name, name);
}

// A name already taken in the scan is not listed again, whatever its kind; a skipped entry and an
// entry of a kind with no list leave everything as it was.
void tst_AssetFiles::addEntryTakesEachNameOnce()
{
    // There is deliberately no list for ShaderPair, which makes the last call below the case of a
    // kind without a list.
    QVector<QString*> cubes;
    QVector<QString*> images;
    QSet<QString> taken;
    const auto add = [&](Kind kind, const char* name) {
        Catalogue::addEntry({kind, name}, taken, {{Kind::CubeMap, &cubes}, {Kind::Texture2D, &images}});
    };
    // The first "sky" goes to images. The cube map "sky" is then refused although its own list is
    // still empty, and so is the repeat. "sea" is new and goes to cubes.
    add(Kind::Texture2D, "sky");
    add(Kind::CubeMap, "sky");
    add(Kind::Texture2D, "sky");
    add(Kind::CubeMap, "sea");
    add(Kind::Skipped, "skipped");
    add(Kind::ShaderPair, "phong");
    QCOMPARE(texts(images), QStringList{"sky"});
    QCOMPARE(texts(cubes), QStringList{"sea"});
    // "skipped" and "phong" are absent: an entry that goes into no list must not reserve its name,
    // or it would block a later entry that could be listed.
    QCOMPARE(taken, (QSet<QString>{"sky", "sea"}));
    // The lists hold pointers to strings that the caller must delete; neither the vectors nor the
    // set of names does so.
    qDeleteAll(cubes);
    qDeleteAll(images);
}

void tst_AssetFiles::missingDirectoryListsNothing()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVector<QString*> shaders;
    QSet<QString> taken;
    // The fresh working directory has no "shaders" folder, so the scan has nothing to open and
    // must return with the list and the set untouched.
    Catalogue::scanDirectory("shaders", Catalogue::classifyShaderEntry, taken, {{Kind::ShaderPair, &shaders}});
    QVERIFY(shaders.isEmpty());
    QVERIFY(taken.isEmpty());
}

void tst_AssetFiles::startNames_data()
{
    // Each row holds two independent cases: the first two columns are input and result for the 2D
    // texture, the last two for the cube map.
    QTest::addColumn<QString>("tex2DPath");
    QTest::addColumn<QString>("tex2DName");
    QTest::addColumn<QString>("cubePrefix");
    QTest::addColumn<QString>("cubeName");
    QTest::newRow("the defaults") << "textures/crate.png" << "crate" << "textures/uffizi" << "uffizi";
    QTest::newRow("jpg") << "textures/wood.jpg" << "wood" << "textures/sky" << "sky";
    QTest::newRow("no suffix") << "textures/wood" << "wood" << "sky" << "sky";
    QTest::newRow("outside textures keeps the folder") << "/elsewhere/crate.png" << "/elsewhere/crate"
                                                       << "/elsewhere/uffizi" << "/elsewhere/uffizi";
    // Removing "textures/" leaves "cr.jpgate.png.png", removing ".jpg" gives "crate.png.png", and
    // removing both ".png" gives "crate". The pieces go wherever they stand, not just at the ends.
    QTest::newRow("every occurrence anywhere") << "textures/cr.jpgate.png.png" << "crate"
                                               << "textures/textures/uffizi" << "uffizi";
    QTest::newRow("case-sensitive") << "Textures/crate.PNG" << "Textures/crate.PNG" << "TEXTURES/uffizi"
                                    << "TEXTURES/uffizi";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void tst_AssetFiles::startNames()
{
    QFETCH(QString, tex2DPath);
    QFETCH(QString, tex2DName);
    QFETCH(QString, cubePrefix);
    QFETCH(QString, cubeName);
    QCOMPARE(Catalogue::tex2DStartName(tex2DPath), tex2DName);
    QCOMPARE(Catalogue::cubeStartName(cubePrefix), cubeName);
}

// Generates main(), which creates the application object and runs the tests. The moc output is
// included after it because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(tst_AssetFiles)
#include "tst_assetfiles.moc"
