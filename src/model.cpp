#include "model.h"

#include "allocationbudget.h"
#include "assets.h"
#include "modelreader.h"
#include "modules.h"

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <string_view>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

// The file name patterns of the Assimp the build links, written by the build
// (tools/modelsuffixes): the boxes are filled without loading the reader.
extern const char* const builtModelSuffixPatterns;

thread_local AllocationBudget* threadAllocationBudget = nullptr;

namespace {
// Sets the thread's allocation budget for its lifetime.
class BudgetScope
{
public:
    explicit BudgetScope(std::size_t bytes) : budget{bytes} { threadAllocationBudget = &budget; }
    ~BudgetScope() { threadAllocationBudget = nullptr; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
    const AllocationBudget& state() const { return budget; }

private:
    AllocationBudget budget;
};

// What one load may allocate: room for the importer's own structures, many times the file's size
// for a scene that holds what its file promises, and never more than half of the machine's memory.
std::size_t budgetFor(std::size_t fileSize)
{
    const std::size_t base = std::size_t(256) * 1024 * 1024;
    const std::size_t wanted = base + 32 * fileSize;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return wanted;
    return std::min(wanted, std::max(base, std::size_t(pages) / 2 * std::size_t(pageSize)));
}

bool openAsset(QFile& file, const char* path)
{
    return Catalogue::openAssetFile(file, path, QIODevice::ReadOnly);
}

// The reader module, loaded by the first read; null with the reason when it cannot be.
const ModelReader* reader(QString* why)
{
    static QString failure;
    static const ModelReader* const loaded = Modules::load<ModelReader>(&failure);
    if (!loaded && why)
        *why = failure;
    return loaded;
}

using Read = std::function<ModelLoad(const ModelReader&, const ModelReadRequest&)>;

ModelLoad readUnderBudget(std::size_t fileSize, const ModelFiles::Progress& progress, const Read& read)
{
    QString why;
    const ModelReader* modelReader = reader(&why);
    if (!modelReader)
        return ModelLoad::outcome(ModelLoad::Status::Rejected, "the model reader cannot be loaded: " + why);
    BudgetScope budget(budgetFor(fileSize));
    try {
        return read(*modelReader, ModelReadRequest{openAsset, &budget.state(), &progress});
    } catch (const std::bad_alloc&) {
        return ModelLoad::outcome(ModelLoad::Status::TooLarge);
    }
}

// Faults of Assimp 5.2's PLY reader that are met before it sees the file:
// - it never returns from a header that lacks its closing line, "end_header" alone at the start of
//   a line (a truncated or damaged header); its own command-line tool hangs the same way. It skips
//   a line it does not know up to the next line feed, so only a line feed starts a line here, and
//   a header whose lines end in carriage returns alone is refused;
// - nor, in a file not declared binary, from an element count beyond what the file can hold
//   (each element takes two bytes of text at least), such as a count of twenty digits; it reads a
//   damaged format word ("ascii" with a NUL byte after it) as ASCII. A binary file's counts are
//   left to Assimp, whose words say that such a file is truncated;
// - an element declared twice ("element face" on two lines) makes it write past the arrays it
//   made for the first, corrupting the heap;
// - a property of a type PLY does not have ("property foalt y") leaves it a mesh whose later
//   steps read outside its arrays.
// Headers are short: they are looked for in the file's first bytes.
constexpr qint64 plyHeaderWindow = qint64(1) << 20;

// By its suffix, or by its first word when the reader of its suffix gives it up and Assimp looks
// for one that takes its contents.
bool readsAsPly(const char* suffix, const char* bytes, std::size_t size)
{
    return QString::fromLatin1(suffix).compare("ply", Qt::CaseInsensitive) == 0
        || (size >= 3 && QByteArray(bytes, 3).toLower() == "ply");
}

const std::string_view plyTypes[] = {"char", "uchar", "short", "ushort", "int", "uint", "float",
                                     "double", "int8", "uint8", "int16", "uint16", "int32", "uint32",
                                     "float32", "float64"};

// Whether an ASCII element count is a number of decimal digits that the file's size can hold.
bool countFits(std::string_view count, std::size_t fileSize)
{
    if (count.empty() || count.size() > 19)
        return false;
    std::uint64_t value = 0;
    for (char digit : count) {
        if (digit < '0' || digit > '9')
            return false;
        value = value * 10 + std::uint64_t(digit - '0');
    }
    return value <= fileSize / 2;
}

// Where the words after "element" begin on a header line that declares an element, or npos.
// Assimp's reader finds the word after junk at the line's start too ("X\0element vertex 3"), so
// the word is looked for anywhere on the line but in comments, as a word of its own.
std::size_t elementDeclaration(std::string_view line, std::string_view keyword)
{
    if (keyword == "comment" || keyword == "obj_info" || keyword == "property")
        return std::string_view::npos;
    constexpr std::string_view element = "element";
    for (std::size_t at = line.find(element); at != std::string_view::npos; at = line.find(element, at + 1)) {
        const std::size_t after = at + element.size();
        const bool wordStarts = at == 0 || !(std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_');
        const bool wordEnds = after < line.size() && (line[after] == ' ' || line[after] == '\t');
        if (wordStarts && wordEnds)
            return after;
    }
    return std::string_view::npos;
}

// Why the header cannot go to Assimp, or an empty string when it can. `bytes` holds the file's
// first `size` bytes, of `fileSize` in all.
QString plyHeaderRefusal(const char* bytes, std::size_t size, std::size_t fileSize)
{
    const std::string_view text(bytes, std::min<std::size_t>(size, plyHeaderWindow));
    std::vector<std::string_view> elements;
    bool binary = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // a line must end: Assimp reads the header line by line
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t word = 0;
        const auto nextWord = [&] {
            const std::size_t from = line.find_first_not_of(" \t", word);
            if (from == std::string_view::npos)
                return std::string_view();
            word = std::min(line.find_first_of(" \t", from), line.size());
            return line.substr(from, word - from);
        };
        const std::string_view keyword = nextWord();
        if (line.substr(0, 10) == "end_header" && (line.size() == 10 || line[10] == ' ' || line[10] == '\t'))
            return QString();
        if (keyword == "property") {
            std::string_view type = nextWord();
            const bool list = type == "list";
            for (int types = list ? 2 : 1; types > 0; --types) {
                if (list)
                    type = nextWord();
                if (std::find(std::begin(plyTypes), std::end(plyTypes), type) == std::end(plyTypes))
                    return "the PLY header names a property type it has not: "
                        + QString::fromLatin1(type.data(), int(type.size()));
            }
        }
        if (keyword == "format")
            binary = nextWord().substr(0, 6) == "binary";
        const std::size_t declaration = elementDeclaration(line, keyword);
        if (declaration != std::string_view::npos) {
            word = declaration;
            const std::string_view name = nextWord();
            if (std::find(elements.begin(), elements.end(), name) != elements.end())
                return "the PLY header declares element " + QString::fromLatin1(name.data(), int(name.size())) + " twice";
            if (!binary && !countFits(nextWord(), fileSize))
                return "the PLY header declares more " + QString::fromLatin1(name.data(), int(name.size()))
                    + " elements than the file holds";
            elements.push_back(name);
        }
        start = end + 1;
    }
    return "the PLY header has no end_header line";
}

QString sizeRefusal(qint64 size)
{
    return "the file holds " + Catalogue::sizeText(size) + " (" + QString::number(size)
        + " bytes); model files of more than " + Catalogue::sizeText(ModelFiles::maxFileSize)
        + " are not read";
}

QSet<QString> suffixesOf(const char* patterns)
{
    QSet<QString> suffixes;
    for (const QString& pattern : QString::fromLatin1(patterns).split(';', Qt::SkipEmptyParts))
        suffixes.insert(pattern.mid(pattern.indexOf('.') + 1).toLower());
    return suffixes;
}

} // namespace

QString ModelLoad::line(const QString& label) const
{
    switch (status) {
    case Status::Loaded: {
        // Thousands grouped in every locale, the C locale too.
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
        return label + ": " + locale.toString(qulonglong(mesh->triangleCount())) + " triangles, "
            + locale.toString(qulonglong(mesh->vertices.size())) + " vertices";
    }
    case Status::NoTriangles:
        return label + " holds no triangles";
    case Status::NotNumbers:
        return label + " has positions that are not numbers";
    case Status::TooLarge:
        return label + " is too large to load";
    case Status::Rejected:
    case Status::Cancelled:
        break;
    }
    return "Cannot load " + label + ": " + reason;
}

namespace ModelFiles {

const char* const folder = "models";

QByteArray path(const QString& name)
{
    return QByteArray(folder) + '/' + name.toLatin1();
}

QString label(const QString& name)
{
    return QString::fromLatin1(folder) + '/' + name;
}

QStringList builtSuffixes()
{
    return suffixesOf(builtModelSuffixPatterns).values();
}

bool importable(const QString& fileName)
{
    static const QSet<QString> suffixes = suffixesOf(builtModelSuffixPatterns);
    const int dot = fileName.lastIndexOf('.');
    return dot > 0 && suffixes.contains(fileName.mid(dot + 1).toLower());
}

QStringList scan()
{
    QStringList found;
    if (DIR* directory = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(directory)) {
            const QString name = QString::fromLatin1(entry->d_name);
            struct stat info {};
            if (name.startsWith('.') || !importable(name) || ::stat(path(name).constData(), &info) != 0
                || !S_ISREG(info.st_mode))
                continue;
            found.append(name);
        }
        ::closedir(directory);
    }
    return Catalogue::sortedNames(found);
}

ModelLoad load(const QByteArray& path, const Progress& progress)
{
    QFile file;
    QString reason;
    if (!Catalogue::openAssetFile(file, path, QIODevice::ReadOnly, &reason))
        return ModelLoad::outcome(ModelLoad::Status::Rejected, reason);
    if (file.size() > maxFileSize)
        return ModelLoad::outcome(ModelLoad::Status::Rejected, sizeRefusal(file.size()));
    const auto size = std::size_t(file.size());
    const QByteArray suffix = path.mid(path.lastIndexOf('.') + 1);
    const QByteArray header = file.read(plyHeaderWindow);
    if (readsAsPly(suffix.constData(), header.constData(), std::size_t(header.size()))) {
        const QString refusal = plyHeaderRefusal(header.constData(), std::size_t(header.size()), size);
        if (!refusal.isEmpty())
            return ModelLoad::outcome(ModelLoad::Status::Rejected, refusal);
    }
    file.close();
    ModelLoad loaded = readUnderBudget(size, progress, [&path](const ModelReader& reader, const ModelReadRequest& request) {
        return reader.readFile(path.constData(), request);
    });
    // The importer's scene is gone: its memory goes back to the system rather than staying in the
    // loading thread's heap for as long as the program runs.
    ::malloc_trim(0);
    return loaded;
}

ModelLoad loadFromMemory(const void* bytes, std::size_t size, const char* suffix)
{
    if (readsAsPly(suffix, static_cast<const char*>(bytes), size)) {
        const QString refusal = plyHeaderRefusal(static_cast<const char*>(bytes), size, size);
        if (!refusal.isEmpty())
            return ModelLoad::outcome(ModelLoad::Status::Rejected, refusal);
    }
    return readUnderBudget(size, {}, [=](const ModelReader& reader, const ModelReadRequest& request) {
        return reader.readMemory(bytes, size, suffix, request);
    });
}

QStringList readerSuffixes(QString* why)
{
    const ModelReader* modelReader = reader(why);
    return modelReader ? QStringList(suffixesOf(modelReader->suffixPatterns()).values()) : QStringList();
}

} // namespace ModelFiles

ModelBuffers::ModelBuffers(const ModelMesh& mesh)
    : indexCount(GLsizei(mesh.indices.size()))
    , vertices(mesh.vertices.size())
    , hasColours(mesh.hasColours)
{
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(ModelVertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // 16-bit indices where every vertex can be named so: half the memory, and the teapot's rate.
    if (mesh.vertices.size() <= 0x10000) {
        indexType = GL_UNSIGNED_SHORT;
        const std::vector<std::uint16_t> shortIndices(mesh.indices.begin(), mesh.indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(shortIndices.size() * sizeof(std::uint16_t)),
                     shortIndices.data(), GL_STATIC_DRAW);
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(std::uint32_t)),
                     mesh.indices.data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

ModelBuffers::~ModelBuffers()
{
    glDeleteBuffers(1, &indexBuffer);
    glDeleteBuffers(1, &vertexBuffer);
}

namespace {
// Offsets into the bound vertex buffer, as the array pointers take them.
const void* vertexField(std::size_t offset)
{
    return reinterpret_cast<const void*>(offset);
}
} // namespace

void ModelBuffers::draw() const
{
    // A file's winding is not to be trusted: both faces are drawn.
    const GLboolean culling = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    const GLsizei stride = sizeof(ModelVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, vertexField(offsetof(ModelVertex, position)));
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, vertexField(offsetof(ModelVertex, normal)));
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, vertexField(offsetof(ModelVertex, texCoord)));
    if (hasColours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, vertexField(offsetof(ModelVertex, colour)));
    } else {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }

    glDrawElements(GL_TRIANGLES, indexCount, indexType, nullptr);

    if (hasColours) {
        glDisableClientState(GL_COLOR_ARRAY);
        // The current colour is undefined after a colour array: white, as the other objects find it.
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (culling)
        glEnable(GL_CULL_FACE);
}
