#ifndef GLSLPAD_ASSETS_H
#define GLSLPAD_ASSETS_H

// The asset folders below the working directory: how their entries are named, listed and read.

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>
#include <utility>

class QFile;
class QImage;

namespace Catalogue {

// How the asset scan judges one directory entry by its name alone.
enum class Kind { Skipped, ShaderPair, Texture2D, CubeMap };
struct Entry {
    Kind kind = Kind::Skipped;
    QString name; // base name of a shader pair or 2D texture, prefix of a cube map
};
Entry classifyShaderEntry(const char* fileName);
Entry classifyTextureEntry(const char* fileName);

// The list that takes the entries of one kind during a scan.
using KindList = std::pair<Kind, QVector<QString*>*>;
// Lists a judged entry as a new heap string in the list of its kind, unless it was skipped or its
// name is already among the names taken in this scan; a listed name joins them.
void addEntry(const Entry& judged, QSet<QString>& taken, std::initializer_list<KindList> lists);
// Reads one directory in the order the system returns its entries; a missing one lists nothing.
using Classifier = Entry (*)(const char*);
void scanDirectory(const char* directory, Classifier classify, QSet<QString>& taken,
                   std::initializer_list<KindList> lists);

// Sorts names as people sort them: case-insensitive, with runs of digits in numeric order, so that
// "wave2" comes before "wave10". Names that differ only in case keep a fixed order.
void sortNames(QVector<QString*>& names);
// The same order, of a list of names.
QStringList sortedNames(const QStringList& names);

// Start selection of each combo box, from the start-up arguments.
QString cubeStartName(const QString& cubePrefix);
QString tex2DStartName(const QString& tex2DPath);

// Asset files are opened by the bytes of their paths, as the directory listing gave them: the
// toolkit would decode a name through the locale's encoding, which cannot spell every byte
// sequence. Only a regular file opens (after symlinks), and opening never blocks: a FIFO or a
// device in an asset folder would hang the program or feed it without end.
// When it fails, `reason` (if given) receives the system's text for why.
bool openAssetFile(QFile& file, const QByteArray& path, QIODevice::OpenMode mode, QString* reason = nullptr);

// A shader pair's files: NAME.vs holds the vertex stage (type 1), NAME.fs the fragment stage (type 2).
const char* stageSuffix(int type);
// name + the stage's suffix, from the name's one-byte characters.
QByteArray stageFileName(const QString& name, int type);
// "shaders/" + a file name of that folder.
QByteArray shaderFilePath(const QByteArray& fileName);
// "shaders/" + name + the stage's suffix: the path of a pair's stage file.
QByteArray shaderStagePath(const QString& name, int type);

// The six faces of a cube map, each an image named prefix + suffix.
struct CubeFace {
    enum Side { Front, Back, Up, Down, Left, Right };
    Side side;
    const char* suffix;
};
extern const CubeFace cubeFaces[6];

// No real shader comes near this size; a larger file is a wrong file and is not read.
constexpr qint64 maxShaderFileSize = qint64(16) * 1024 * 1024;

// A size as people read it: bytes, KiB or MiB with one decimal.
QString sizeText(qint64 bytes);

// A shader file read whole, or why it was not.
struct ShaderFile {
    enum class Status { Read, Unreadable, TooLarge };
    Status status = Status::Unreadable;
    QByteArray bytes;   // the file, when read
    QString tooLarge;   // for the log or the warning box: the file's size and the limit
    QString reason;     // why an unreadable file could not be read, in the system's words
};
// With QIODevice::Text in the mode, line ends are read as the text stream would.
ShaderFile readShaderFile(const QByteArray& path, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// Writes a file whole or not at all, by the bytes of its path, with one rule for every name. A file
// the process may not write (access(W_OK), which root passes) is refused with the system's
// reason, and so is a symlink loop; a folder in which no file may be made is named in the reason.
// The bytes go to a new file in the same folder, which is synced and renamed over the old one,
// and the folder is synced: the old file stays whole until the new one is on disk. A symlink stays
// a symlink (its target is replaced), and the file keeps its 12 mode bits and, where the process
// may set them, its owner and group. A file with more than one link is rewritten in place, so
// that every name reads the new text, after a synced copy of it is made beside it.
struct SaveResult {
    bool saved = false;
    QString reason;
};
SaveResult saveFileAtomically(const QByteArray& path, const QByteArray& contents);

// A path as the lines of the program show it: decoded as a file name where the toolkit spells it,
// else its bytes read as Latin-1, as the catalogue shows a name.
QString shownPath(const QByteArray& path);

// The state of a file that tells whether it changed (device, inode, size, times), or an empty
// array when there is no file at that path.
QByteArray fileStamp(const QByteArray& path);

// Opens the image file of a path: the path itself, or else the path with each image suffix of the
// toolkit's reader appended, in the reader's order. `opened`, when given, receives the path opened.
bool openAssetImage(QFile& file, const QByteArray& path, QByteArray* opened = nullptr);
// The file openAssetImage opens for a path, or an empty array when there is none.
QByteArray assetImageFile(const QByteArray& path);
// Whether the path names an image file, as openAssetImage finds one.
bool namesImageFile(const QByteArray& path);
// The file of one face of a cube map: the prefix, the face's suffix and ".png".
QByteArray cubeFacePath(const QByteArray& prefix, const CubeFace& face);
// Whether any of the six faces of a cube-map prefix names an image file.
bool namesCubeMap(const QByteArray& prefix);

// Reads an image from the file openAssetImage finds, its format told by its contents. An image
// that declares a side longer than maxSide is not decoded. An image that cannot be used gives an
// empty image, and failure, when given, says why.
QImage readAssetImage(const QByteArray& path, int maxSide, QString* failure = nullptr);

// Image-sized blocks are served by mmap, so that freeing a decoded picture returns its memory.
// Process-wide: every program that links this module has it from its start.
void keepImageBlocksOutOfTheHeap();

} // namespace Catalogue

#endif
