#include "assets.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstring>
#include <iterator>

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

bool endsWith(const QString& text, const char* suffix)
{
    return text.endsWith(QLatin1String(suffix), Qt::CaseSensitive);
}

QString baseName(const QString& fileName)
{
    return fileName.left(fileName.indexOf('.'));
}
} // namespace

const CubeFace cubeFaces[6] = {
    {CubeFace::Front, "_front"}, {CubeFace::Back, "_back"}, {CubeFace::Up, "_up"},
    {CubeFace::Down, "_down"},   {CubeFace::Left, "_left"}, {CubeFace::Right, "_right"},
};

Entry classifyShaderEntry(const char* fileName)
{
    if (hiddenOrTooShort(fileName))
        return {};
    const QString name = QString::fromLatin1(fileName);
    if (!endsWith(name, stageSuffix(1)) && !endsWith(name, stageSuffix(2)))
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
    for (const CubeFace& face : cubeFaces) {
        if (base.contains(QLatin1String(face.suffix), Qt::CaseSensitive))
            return {Kind::CubeMap, base.left(base.indexOf('_'))};
    }
    return {Kind::Texture2D, base};
}

void addEntry(const Entry& judged, QSet<QString>& taken, std::initializer_list<KindList> lists)
{
    if (judged.kind == Kind::Skipped || taken.contains(judged.name))
        return;
    for (const auto& [kind, list] : lists) {
        if (kind == judged.kind) {
            taken.insert(judged.name);
            list->append(new QString(judged.name));
        }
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
} // namespace

void sortNames(QVector<QString*>& names)
{
    const QCollator collator = collatorForNames();
    std::stable_sort(names.begin(), names.end(), [&collator](const QString* left, const QString* right) {
        const int order = collator.compare(*left, *right);
        return order != 0 ? order < 0 : *left < *right;
    });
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

bool openAssetFile(QFile& file, const QByteArray& path, QIODevice::OpenMode mode)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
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

namespace {
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + " bytes";
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + " KiB";
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + " MiB";
}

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
    if (!openAssetFile(file, path, mode))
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

bool openAssetImage(QFile& file, const QByteArray& path)
{
    if (openAssetFile(file, path, QIODevice::ReadOnly))
        return true;
    for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
        if (openAssetFile(file, path + '.' + suffix, QIODevice::ReadOnly))
            return true;
    }
    return false;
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
