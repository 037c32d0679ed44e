#include "assets.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Catalogue {

namespace {
bool hiddenOrTooShort(const char* fileName)
{
    return fileName[0] == '.' || (fileName[0] != '\0' && fileName[1] == '.');
}

// Names are judged in their bytes and made a string once, each byte a Latin-1 character: a
// folder of thousands of files is listed at every start.
struct EntryName {
    explicit EntryName(const char* fileName)
        : bytes(fileName)
        , length(std::strlen(fileName))
    {
        const void* dot = std::memchr(fileName, '.', length);
        baseLength = dot ? size_t(static_cast<const char*>(dot) - fileName) : length;
    }

    bool endsWith(const char* suffix) const
    {
        const size_t n = std::strlen(suffix);
        return length >= n && std::memcmp(bytes + length - n, suffix, n) == 0;
    }

    // Whether the text stands in the name before its first dot.
    bool baseContains(const char* text) const
    {
        return memmem(bytes, baseLength, text, std::strlen(text)) != nullptr;
    }

    // The name up to its first dot, or to the first character `end` before it.
    QString base(char end = '.') const
    {
        const void* stop = std::memchr(bytes, end, baseLength);
        const size_t n = stop ? size_t(static_cast<const char*>(stop) - bytes) : baseLength;
        return QString::fromLatin1(bytes, int(n));
    }

    const char* bytes;
    size_t length;
    size_t baseLength;
};
} // namespace

const CubeFace cubeFaces[6] = {
    {CubeFace::Front, "_front"}, {CubeFace::Back, "_back"}, {CubeFace::Up, "_up"},
    {CubeFace::Down, "_down"},   {CubeFace::Left, "_left"}, {CubeFace::Right, "_right"},
};

Entry classifyShaderEntry(const char* fileName)
{
    if (hiddenOrTooShort(fileName))
        return {};
    const EntryName name(fileName);
    if (!name.endsWith(stageSuffix(1)) && !name.endsWith(stageSuffix(2)))
        return {};
    return {Kind::ShaderPair, name.base()};
}

Entry classifyTextureEntry(const char* fileName)
{
    if (hiddenOrTooShort(fileName))
        return {};
    const EntryName name(fileName);
    if (!name.endsWith(".jpg") && !name.endsWith(".png"))
        return {};
    // Every face's suffix starts with '_': a name without one is no face, looked at once.
    if (name.baseContains("_")) {
        for (const CubeFace& face : cubeFaces) {
            if (name.baseContains(face.suffix))
                return {Kind::CubeMap, name.base('_')};
        }
    }
    return {Kind::Texture2D, name.base()};
}

void addEntry(const Entry& judged, QSet<QString>& taken, std::initializer_list<KindList> lists)
{
    if (judged.kind == Kind::Skipped)
        return;
    for (const auto& [kind, list] : lists) {
        if (kind != judged.kind)
            continue;
        // One look-up: the set grows only by a name not yet taken.
        const int before = taken.size();
        taken.insert(judged.name);
        if (taken.size() != before)
            list->append(new QString(judged.name));
    }
}

void scanDirectory(const char* directory, Classifier classify, QSet<QString>& taken,
                   std::initializer_list<KindList> lists)
{
    DIR* dir = opendir(directory);
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir))
        addEntry(classify(entry->d_name), taken, lists);
    closedir(dir);
}

namespace {
// Names are sorted as in English in the English locales and, since Qt's collator ignores the
// numeric mode in the C and POSIX locales, in those too (collatorForNames).
bool sortsAsEnglish(const QLocale& locale)
{
    return locale.language() == QLocale::C || locale.language() == QLocale::English;
}

QCollator collatorForNames()
{
    // Qt's collator ignores the numeric mode in the C and POSIX locales: English sorts alike there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The English collator's order of names in printable ASCII, without the collator, whose ICU
// data would otherwise be loaded for the boxes of every start-up: the root collation's order of
// the characters, case ignored, and a run of digits weighed as its number.
namespace plain {
// Space and the punctuation and symbols in the collation's order, then numbers, then letters.
constexpr char symbolOrder[] = " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
// The collator weighs a run of at most 254 digits as one number.
constexpr int longestNumber = 254;

const std::array<int, 128>& ranks()
{
    static const std::array<int, 128> table = [] {
        std::array<int, 128> rank{};
        rank.fill(-1);
        int next = 0;
        for (const char* symbol = symbolOrder; *symbol; ++symbol)
            rank[size_t(*symbol)] = next++;
        const int number = next++;
        for (char digit = '0'; digit <= '9'; ++digit)
            rank[size_t(digit)] = number;
        for (char letter = 'a'; letter <= 'z'; ++letter, ++next)
            rank[size_t(letter)] = rank[size_t(letter - 'a' + 'A')] = next;
        return rank;
    }();
    return table;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the order below is the collator's for this name.
bool fits(const QString& name)
{
    int digits = 0;
    for (const QChar c : name) {
        if (c.unicode() >= 128 || ranks()[c.unicode()] < 0)
            return false;
        digits = isDigit(c) ? digits + 1 : 0;
        if (digits > longestNumber)
            return false;
    }
    return true;
}

// A key whose byte order is the collator's order of the name: a character's rank, or for a run
// of digits the rank of numbers, how many digits its number has (leading zeros weigh nothing) and
// those digits. The count says where the number ends, so the keys of two names stay in step.
QByteArray key(const QString& name)
{
    const std::array<int, 128>& rank = ranks();
    QByteArray bytes;
    bytes.reserve(name.size() + 2);
    for (int i = 0; i < name.size();) {
        const QChar c = name[i];
        bytes += char(rank[c.unicode()]);
        if (!isDigit(c)) {
            ++i;
            continue;
        }
        while (i < name.size() && name[i] == QLatin1Char('0'))
            ++i;
        int end = i;
        while (end < name.size() && isDigit(name[end]))
            ++end;
        bytes += char(end - i);
        for (; i < end; ++i)
            bytes += char(name[i].unicode());
    }
    return bytes;
}
} // namespace plain

// Sorts by one key a name, made by `keyOf` (a collator's sort key or a plain key, both with a
// compare() of their own), ties in code-point order.
template<typename KeyOf>
void sortByKeys(QVector<QString*>& names, const KeyOf& keyOf)
{
    using Key = decltype(keyOf(QString()));
    std::vector<Key> keys;
    keys.reserve(size_t(names.size()));
    for (const QString* name : names)
        keys.push_back(keyOf(*name));
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int left, int right) {
        const int byKey = keys[size_t(left)].compare(keys[size_t(right)]);
        return byKey != 0 ? byKey < 0 : *names[left] < *names[right];
    });
    const QVector<QString*> unsorted = names;
    for (int i = 0; i < names.size(); ++i)
        names[i] = unsorted[order[size_t(i)]];
}
} // namespace

// Each name's sort key is made once, the collator's or the plain one: a collator's compare works
// out both names' keys again for every comparison, which made the sort of a thousand names cost
// more than the rest of the scan. Ties are broken in code-point order.
void sortNames(QVector<QString*>& names)
{
    if (sortsAsEnglish(QLocale())
        && std::all_of(names.begin(), names.end(), [](const QString* name) { return plain::fits(*name); })) {
        sortByKeys(names, plain::key);
        return;
    }
    const QCollator collator = collatorForNames();
    sortByKeys(names, [&collator](const QString& name) { return collator.sortKey(name); });
}

QStringList sortedNames(const QStringList& names)
{
    QVector<QString*> strings;
    for (const QString& name : names)
        strings.append(new QString(name));
    sortNames(strings);
    QStringList result;
    for (QString* name : strings) {
        result.append(*name);
        delete name;
    }
    return result;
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

namespace {
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool failWith(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}
} // namespace

bool openAssetFile(QFile& file, const QByteArray& path, QIODevice::OpenMode mode, QString* reason)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failWith(reason, systemText(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failWith(reason, S_ISDIR(info.st_mode) ? systemText(EISDIR) : QString("Not a regular file"));
    }
    return true;
}

const char* stageSuffix(int type)
{
    return type == 1 ? ".vs" : ".fs";
}

QByteArray stageFileName(const QString& name, int type)
{
    return name.toLatin1() + stageSuffix(type);
}

QByteArray shaderFilePath(const QByteArray& fileName)
{
    return "shaders/" + fileName;
}

QByteArray shaderStagePath(const QString& name, int type)
{
    return shaderFilePath(stageFileName(name, type));
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + " bytes";
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + " KiB";
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + " MiB";
}

namespace {

QString tooLargeText(const QByteArray& path, qint64 size)
{
    return "File too large: " + QFile::decodeName(path) + " holds " + sizeText(size) + " ("
        + QString::number(size) + " bytes); shader files of more than "
        + sizeText(maxShaderFileSize) + " are not read.";
}
} // namespace

namespace {
// Reads until the end of the file or until limit bytes are held, whichever comes first: a file
// that grows while it is read is not followed past the limit.
QByteArray readAtMost(QFile& file, qint64 limit)
{
    QByteArray bytes;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (bytes.size() < limit) {
        const qint64 read = file.read(chunk.data(), std::min<qint64>(chunk.size(), limit - bytes.size()));
        if (read <= 0)
            break;
        bytes.append(chunk.constData(), int(read));
    }
    return bytes;
}
} // namespace

ShaderFile readShaderFile(const QByteArray& path, QIODevice::OpenMode mode)
{
    ShaderFile result;
    QFile file;
    if (!openAssetFile(file, path, mode, &result.reason))
        return result;
    // One byte past the limit tells a file that is too large, whatever its size was when opened.
    QByteArray bytes = readAtMost(file, maxShaderFileSize + 1);
    if (bytes.size() > maxShaderFileSize) {
        result.status = ShaderFile::Status::TooLarge;
        result.tooLarge = tooLargeText(path, std::max<qint64>(file.size(), bytes.size()));
        return result;
    }
    result.status = ShaderFile::Status::Read;
    result.bytes = std::move(bytes);
    return result;
}

namespace {
// Why a path does not open as an asset file, in the system's words where it has them.
QString openFailure(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("Not a regular file");
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return QStringLiteral("Cannot open the file");
}

QString tooLargeImageText(const QSize& size, int maxSide)
{
    return QString("The image is %1 x %2 pixels; the largest side the GL takes is %3 pixels")
        .arg(size.width())
        .arg(size.height())
        .arg(maxSide);
}

// A side longer than the GL takes.
bool unusableSize(const QSize& size, int maxSide)
{
    return size.width() > maxSide || size.height() > maxSide;
}
} // namespace

bool openAssetImage(QFile& file, const QByteArray& path, QByteArray* opened)
{
    QByteArray candidate = path;
    bool found = openAssetFile(file, candidate, QIODevice::ReadOnly);
    for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
        if (found)
            break;
        candidate = path + '.' + suffix;
        found = openAssetFile(file, candidate, QIODevice::ReadOnly);
    }
    if (found && opened)
        *opened = candidate;
    return found;
}

QByteArray assetImageFile(const QByteArray& path)
{
    QFile file;
    QByteArray opened;
    openAssetImage(file, path, &opened);
    return opened;
}

bool namesImageFile(const QByteArray& path)
{
    QFile file;
    return openAssetImage(file, path);
}

QByteArray cubeFacePath(const QByteArray& prefix, const CubeFace& face)
{
    return prefix + face.suffix + ".png";
}

bool namesCubeMap(const QByteArray& prefix)
{
    return std::any_of(std::begin(cubeFaces), std::end(cubeFaces),
                       [&](const CubeFace& face) { return namesImageFile(cubeFacePath(prefix, face)); });
}

QImage readAssetImage(const QByteArray& path, int maxSide, QString* failure)
{
    QString ignored;
    QString& why = failure ? *failure : ignored;
    QFile file;
    if (!openAssetImage(file, path)) {
        why = openFailure(path);
        return QImage();
    }
    QImageReader reader(&file);
    // The header tells the size; decoding an image that cannot be used would cost its full size.
    const QSize declared = reader.size();
    if (unusableSize(declared, maxSide)) {
        why = tooLargeImageText(declared, maxSide);
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull()) {
        why = reader.errorString();
        return QImage();
    }
    if (unusableSize(image.size(), maxSide)) {
        why = tooLargeImageText(image.size(), maxSide);
        return QImage();
    }
    return image;
}

namespace {
SaveResult savedAs(int error)
{
    return {false, systemText(error)};
}

// The name itself when the toolkit's file-name encoding spells it.
bool toolkitSpells(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// The file a path names once its symlinks are followed; a dangling link names its missing target.
// Empty, with errno set, when the links go round.
QByteArray linkTarget(QByteArray path)
{
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length < 0)
            return path;
        const QByteArray next(target, int(length));
        const int slash = path.lastIndexOf('/');
        path = next.startsWith('/') || slash < 0 ? next : path.left(slash + 1) + next;
    }
    errno = ELOOP;
    return QByteArray();
}

QByteArray folderOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// A folder in which no new file may be made is named: the file itself could be written.
SaveResult failedIn(const QByteArray& folder, int error)
{
    if (error != EACCES && error != EPERM && error != EROFS)
        return savedAs(error);
    return {false, "the folder " + shownPath(folder) + " cannot be written (" + systemText(error) + ")"};
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int fd, const QByteArray& contents)
{
    qint64 done = 0;
    while (done < contents.size()) {
        const ssize_t written = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

// The old file's owner and group where the process may give them (root; a group the user is in);
// false when the file stays the saving user's, as a new file would be.
bool keepOwner(int fd, const struct stat& old)
{
    return ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, uid_t(-1), old.st_gid) == 0;
}

bool syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Writes, gives the owner, then the mode (a change of owner, and a write by anyone but root, clear
// the set-id bits) and syncs. 0 on success, else the errno of the first step that failed; the
// descriptor is closed.
int finishFile(int fd, const QByteArray& contents, const struct stat* old, mode_t mode)
{
    int error = 0;
    if (!writeAll(fd, contents))
        error = errno;
    if (error == 0 && old)
        keepOwner(fd, *old);
    if (error == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// A complete new file beside the target, renamed over it: the old file stays whole until the new
// one is on disk.
SaveResult savedByRename(const QByteArray& target, const QByteArray& contents, const struct stat* old, mode_t mode)
{
    const QByteArray folder = folderOf(target);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failedIn(folder, errno);
    int error = finishFile(fd, contents, old, mode);
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return savedAs(error);
    }
    if (!syncFolder(folder))
        return savedAs(errno);
    return {true, QString()};
}

// The old bytes, read back through a descriptor open for writing too.
bool readWhole(int fd, QByteArray& bytes)
{
    char chunk[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t read = ::pread(fd, chunk, sizeof chunk, offset);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        bytes.append(chunk, int(read));
        offset += read;
    }
}

bool rewriteInPlace(int fd, const QByteArray& contents)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, contents) && ::ftruncate(fd, off_t(contents.size())) == 0;
}

// A file with other names is rewritten in place, so that every name reads the new text. A
// complete copy is synced beside it first and removed only once the file is synced: a process that
// dies part way leaves the text in the copy. A rewrite that fails puts the old bytes back.
SaveResult savedInPlace(const QByteArray& target, const QByteArray& contents, mode_t mode)
{
    const QByteArray folder = folderOf(target);
    QByteArray copy = target + ".XXXXXX";
    const int copyFd = ::mkostemp(copy.data(), O_CLOEXEC);
    if (copyFd < 0)
        return failedIn(folder, errno);
    int error = finishFile(copyFd, contents, nullptr, 0600);
    if (error == 0 && !syncFolder(folder))
        error = errno;
    const int fd = error == 0 ? ::open(target.constData(), O_RDWR | O_CLOEXEC) : -1;
    if (error == 0 && fd < 0)
        error = errno;
    QByteArray oldBytes;
    if (error == 0 && !readWhole(fd, oldBytes))
        error = errno;
    if (error == 0 && (!rewriteInPlace(fd, contents) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0)) {
        error = errno;
        rewriteInPlace(fd, oldBytes);
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0)
        error = errno;
    ::unlink(copy.constData());
    if (error != 0)
        return savedAs(error);
    if (!syncFolder(folder))
        return savedAs(errno);
    return {true, QString()};
}
} // namespace

QString shownPath(const QByteArray& path)
{
    return toolkitSpells(path) ? QFile::decodeName(path) : QString::fromLatin1(path);
}

SaveResult saveFileAtomically(const QByteArray& path, const QByteArray& contents)
{
    const QByteArray target = linkTarget(path);
    if (target.isEmpty())
        return savedAs(errno);
    struct stat old {};
    if (::stat(target.constData(), &old) != 0) {
        if (errno != ENOENT)
            return savedAs(errno);
        return savedByRename(target, contents, nullptr, newFileMode());
    }
    if (S_ISDIR(old.st_mode))
        return savedAs(EISDIR);
    // The file's own permission decides, as for any other program; root passes.
    if (::access(target.constData(), W_OK) != 0)
        return savedAs(errno);
    const mode_t mode = old.st_mode & 07777;
    if (S_ISREG(old.st_mode) && old.st_nlink > 1)
        return savedInPlace(target, contents, mode);
    return savedByRename(target, contents, &old, mode);
}

QByteArray fileStamp(const QByteArray& path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return QByteArray();
    const qint64 fields[] = {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
                             qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                             qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), int(sizeof fields));
}

// A fixed threshold: glibc's own rises to the size of the first blocks freed and then serves
// image-sized blocks from the heap, which the small blocks between two texture choices keep from
// shrinking (bench/README.md, memory).
void keepImageBlocksOutOfTheHeap()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

namespace {
// In effect before main: every program that reads assets through this module has it.
const bool imageBlocksOutOfTheHeap = (keepImageBlocksOutOfTheHeap(), true);
} // namespace

} // namespace Catalogue
