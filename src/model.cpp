#include "model.h"

#include "allocationbudget.h"
#include "assets.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <cstring>
#include <string>
#include <string_view>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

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
    bool exceeded() const { return budget.exceeded; }

private:
    AllocationBudget budget;
};
} // namespace

// Debian's Assimp is built with its assertions on, which abort the process on inconsistencies that
// a damaged file can cause (a truncated PLY face list stops the triangulation so). This definition
// takes the library's place: the failed assertion becomes an error of that one load, which the
// importer reports as it reports any other.
namespace Assimp {
void aiAssertViolation(const char* expression, const char* file, int line);
void aiAssertViolation(const char* expression, const char* file, int line)
{
    throw std::runtime_error("inconsistent data (" + std::string(expression) + " in "
                             + std::string(file) + ":" + std::to_string(line) + ")");
}
} // namespace Assimp

namespace {

// Every file Assimp opens is opened by the asset rules: a regular file, without blocking, and not
// above the size limit.
class AssetStream : public Assimp::IOStream
{
public:
    explicit AssetStream(std::unique_ptr<QFile> opened) : file(std::move(opened)) {}

    size_t Read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0 || count == 0 || count > std::numeric_limits<qint64>::max() / size)
            return 0;
        const qint64 read = file->read(static_cast<char*>(buffer), qint64(size * count));
        return read > 0 ? size_t(read) / size : 0;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        qint64 base = 0;
        if (origin == aiOrigin_CUR)
            base = file->pos();
        else if (origin == aiOrigin_END)
            base = file->size();
        const qint64 target = base + qint64(offset);
        return target >= 0 && target <= file->size() && file->seek(target) ? aiReturn_SUCCESS
                                                                            : aiReturn_FAILURE;
    }
    size_t Tell() const override { return size_t(file->pos()); }
    size_t FileSize() const override { return size_t(file->size()); }
    void Flush() override {}

private:
    std::unique_ptr<QFile> file;
};

class AssetFiles : public Assimp::IOSystem
{
public:
    bool Exists(const char* path) const override
    {
        struct stat info {};
        return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override
    {
        if (std::string(mode).find_first_of("wa+") != std::string::npos)
            return nullptr;
        auto file = std::make_unique<QFile>();
        if (!Catalogue::openAssetFile(*file, path, QIODevice::ReadOnly)
            || file->size() > ModelFiles::maxFileSize)
            return nullptr;
        return new AssetStream(std::move(file));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
};

class LoadProgress : public Assimp::ProgressHandler
{
public:
    explicit LoadProgress(const ModelFiles::Progress& report) : report(report) {}
    bool Update(float percentage) override
    {
        keepGoing = keepGoing && (!report || report(std::clamp(percentage, 0.0f, 1.0f)));
        return keepGoing;
    }
    bool stopped() const { return !keepGoing; }

private:
    const ModelFiles::Progress& report;
    bool keepGoing = true;
};

// Assimp's own steps, after the reading and its validation.
constexpr unsigned int processingSteps = aiProcess_Triangulate | aiProcess_GenSmoothNormals
    | aiProcess_JoinIdenticalVertices | aiProcess_ImproveCacheLocality | aiProcess_SortByPType;

ModelLoad outcome(ModelLoad::Status status, const QString& reason = QString())
{
    ModelLoad load;
    load.status = status;
    load.reason = reason;
    return load;
}

// The triangles a validated scene's faces make once triangulated; points and lines make none.
std::size_t triangleCount(const aiScene& scene)
{
    std::size_t triangles = 0;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            if (mesh.mFaces[f].mNumIndices >= 3)
                triangles += mesh.mFaces[f].mNumIndices - 2;
        }
    }
    return triangles;
}

bool positionsAreNumbers(const aiScene& scene)
{
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D& p = mesh.mVertices[v];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return false;
        }
    }
    return true;
}

// Assimp 5.2's validation passes a face without corners (a PLY face list of count 0), and its
// sorting by primitive type then reads outside the mesh.
bool everyFaceHasCorners(const aiScene& scene)
{
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            if (mesh.mFaces[f].mNumIndices == 0)
                return false;
        }
    }
    return true;
}

// A mesh drawn once for each node that names it, with the node's transform to the root.
struct Placement {
    const aiMesh* mesh;
    aiMatrix4x4 transform;
};

void collectPlacements(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                       std::vector<Placement>& placements)
{
    const aiMatrix4x4 transform = parent * node.mTransformation;
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] < scene.mNumMeshes)
            placements.push_back({scene.mMeshes[node.mMeshes[i]], transform});
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c) {
        if (node.mChildren[c])
            collectPlacements(scene, *node.mChildren[c], transform, placements);
    }
}

std::uint8_t colourByte(float value)
{
    // A value that is not a number fails both tests and gives 0.
    return std::uint8_t(std::lround((value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f) * 255.0f));
}

void appendMesh(const Placement& placed, ModelMesh& merged)
{
    const aiMesh& mesh = *placed.mesh;
    aiMatrix3x3 normalMatrix(placed.transform);
    if (normalMatrix.Determinant() != 0.0f)
        normalMatrix.Inverse().Transpose();
    const auto first = std::uint32_t(merged.vertices.size());
    for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
        ModelVertex vertex {};
        const aiVector3D position = placed.transform * mesh.mVertices[v];
        std::copy_n(&position.x, 3, vertex.position);
        if (mesh.mNormals) {
            aiVector3D normal = normalMatrix * mesh.mNormals[v];
            normal.NormalizeSafe();
            if (std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z))
                std::copy_n(&normal.x, 3, vertex.normal);
        }
        if (mesh.mTextureCoords[0]) {
            vertex.texCoord[0] = mesh.mTextureCoords[0][v].x;
            vertex.texCoord[1] = mesh.mTextureCoords[0][v].y;
        }
        if (mesh.mColors[0]) {
            const aiColor4D& c = mesh.mColors[0][v];
            vertex.colour[0] = colourByte(c.r);
            vertex.colour[1] = colourByte(c.g);
            vertex.colour[2] = colourByte(c.b);
            vertex.colour[3] = colourByte(c.a);
        } else {
            std::fill_n(vertex.colour, 4, std::uint8_t(255));
        }
        merged.vertices.push_back(vertex);
    }
    merged.hasColours = merged.hasColours || mesh.mColors[0];
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3)
            continue;
        for (unsigned int i = 0; i < 3; ++i)
            merged.indices.push_back(first + face.mIndices[i]);
    }
}

bool mergedPositionsAreNumbers(const ModelMesh& merged)
{
    return std::all_of(merged.vertices.begin(), merged.vertices.end(), [](const ModelVertex& v) {
        return std::isfinite(v.position[0]) && std::isfinite(v.position[1]) && std::isfinite(v.position[2]);
    });
}

// Centred on the origin, its largest extent the cube's edge; a model of no extent is only centred.
void normalise(ModelMesh& merged)
{
    double low[3], high[3];
    std::fill_n(low, 3, std::numeric_limits<double>::infinity());
    std::fill_n(high, 3, -std::numeric_limits<double>::infinity());
    for (const ModelVertex& v : merged.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], double(v.position[axis]));
            high[axis] = std::max(high[axis], double(v.position[axis]));
        }
    }
    double centre[3], extent = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        centre[axis] = (low[axis] + high[axis]) / 2.0;
        extent = std::max(extent, high[axis] - low[axis]);
    }
    const double scale = extent > 0.0 ? double(ModelFiles::objectSize) / extent : 1.0;
    for (ModelVertex& v : merged.vertices) {
        for (int axis = 0; axis < 3; ++axis)
            v.position[axis] = float((double(v.position[axis]) - centre[axis]) * scale);
    }
}

ModelLoad mergeScene(const aiScene& scene)
{
    std::vector<Placement> placements;
    if (scene.mRootNode)
        collectPlacements(scene, *scene.mRootNode, aiMatrix4x4(), placements);
    std::size_t triangles = 0, vertices = 0;
    for (const Placement& placed : placements) {
        triangles += placed.mesh->mNumFaces;
        vertices += placed.mesh->mNumVertices;
    }
    if (triangles > ModelFiles::maxTriangles || vertices > 3 * ModelFiles::maxTriangles)
        return outcome(ModelLoad::Status::TooLarge);
    auto merged = std::make_shared<ModelMesh>();
    merged->vertices.reserve(vertices);
    merged->indices.reserve(3 * triangles);
    for (const Placement& placed : placements)
        appendMesh(placed, *merged);
    if (merged->indices.empty())
        return outcome(ModelLoad::Status::NoTriangles);
    if (!mergedPositionsAreNumbers(*merged))
        return outcome(ModelLoad::Status::NotNumbers);
    normalise(*merged);
    ModelLoad load = outcome(ModelLoad::Status::Loaded);
    load.mesh = std::move(merged);
    return load;
}

using Reader = std::function<const aiScene*(Assimp::Importer&, unsigned int steps)>;

// Reading is validated first, so that the checks below read only a well-formed scene and see its
// positions before any step merges or drops vertices.
ModelLoad importScene(Assimp::Importer& importer, const Reader& read, const LoadProgress& progress,
                      const BudgetScope& budget)
{
    const aiScene* scene = read(importer, aiProcess_ValidateDataStructure);
    if (budget.exceeded())
        return outcome(ModelLoad::Status::TooLarge);
    if (progress.stopped())
        return outcome(ModelLoad::Status::Cancelled);
    if (!scene) {
        const QString reason = QString::fromUtf8(importer.GetErrorString());
        // The validation's words for a mesh without faces.
        if (reason.contains("contains no faces"))
            return outcome(ModelLoad::Status::NoTriangles);
        return outcome(ModelLoad::Status::Rejected, reason);
    }
    const std::size_t triangles = triangleCount(*scene);
    if (triangles == 0)
        return outcome(ModelLoad::Status::NoTriangles);
    if (triangles > ModelFiles::maxTriangles)
        return outcome(ModelLoad::Status::TooLarge);
    if (!positionsAreNumbers(*scene))
        return outcome(ModelLoad::Status::NotNumbers);
    if (!everyFaceHasCorners(*scene))
        return outcome(ModelLoad::Status::Rejected, "the file has a face without corners");

    scene = importer.ApplyPostProcessing(processingSteps);
    if (budget.exceeded())
        return outcome(ModelLoad::Status::TooLarge);
    if (progress.stopped())
        return outcome(ModelLoad::Status::Cancelled);
    if (!scene)
        return outcome(ModelLoad::Status::Rejected, QString::fromUtf8(importer.GetErrorString()));
    return mergeScene(*scene);
}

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

ModelLoad loadUnderBudget(std::size_t fileSize, const ModelFiles::Progress& report, const Reader& read)
{
    BudgetScope budget(budgetFor(fileSize));
    try {
        Assimp::Importer importer;
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        LoadProgress* progress = new LoadProgress(report);
        importer.SetProgressHandler(progress); // the importer deletes it
        ModelLoad load = importScene(importer, read, *progress, budget);
        if (load.status == ModelLoad::Status::Loaded && progress->stopped())
            return outcome(ModelLoad::Status::Cancelled);
        return load;
    } catch (const std::bad_alloc&) {
        return outcome(ModelLoad::Status::TooLarge);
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

QSet<QString> importedSuffixes()
{
    aiString list;
    aiGetExtensionList(&list);
    QSet<QString> suffixes;
    for (const QString& pattern : QString::fromLatin1(list.C_Str()).split(';', Qt::SkipEmptyParts))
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

bool importable(const QString& fileName)
{
    static const QSet<QString> suffixes = importedSuffixes();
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
    return sorted(found);
}

QStringList sorted(const QStringList& names)
{
    QVector<QString*> strings;
    for (const QString& name : names)
        strings.append(new QString(name));
    Catalogue::sortNames(strings);
    QStringList result;
    for (QString* name : strings) {
        result.append(*name);
        delete name;
    }
    return result;
}

ModelLoad load(const QByteArray& path, const Progress& progress)
{
    QFile file;
    QString reason;
    if (!Catalogue::openAssetFile(file, path, QIODevice::ReadOnly, &reason))
        return outcome(ModelLoad::Status::Rejected, reason);
    if (file.size() > maxFileSize)
        return outcome(ModelLoad::Status::Rejected, sizeRefusal(file.size()));
    const auto size = std::size_t(file.size());
    const QByteArray suffix = path.mid(path.lastIndexOf('.') + 1);
    const QByteArray header = file.read(plyHeaderWindow);
    if (readsAsPly(suffix.constData(), header.constData(), std::size_t(header.size()))) {
        const QString refusal = plyHeaderRefusal(header.constData(), std::size_t(header.size()), size);
        if (!refusal.isEmpty())
            return outcome(ModelLoad::Status::Rejected, refusal);
    }
    file.close();
    ModelLoad loaded = loadUnderBudget(size, progress, [&path](Assimp::Importer& importer, unsigned int steps) {
        importer.SetIOHandler(new AssetFiles); // the importer deletes it
        return importer.ReadFile(path.constData(), steps);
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
            return outcome(ModelLoad::Status::Rejected, refusal);
    }
    return loadUnderBudget(size, {}, [=](Assimp::Importer& importer, unsigned int steps) {
        return importer.ReadFileFromMemory(bytes, size, steps, suffix);
    });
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
