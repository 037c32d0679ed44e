// The model reader module: every line of the program that sees Assimp. Assimp and the libraries
// it brings are loaded with this module, the first time a model is read (modules.h).

#include "modelreader.h"

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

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
    // Takes over a file that is already open, so every size and position below comes from that one
    // QFile, and deleting the stream closes it.
    explicit AssetStream(std::unique_ptr<QFile> opened) : file(std::move(opened)) {}

    // Counts in whole items, as fread does. With size 4, count 10 and 18 bytes left, the file
    // gives 18 bytes and the result is 4. A read error and the end of the file both give 0.
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        // The division keeps size * count within qint64 without computing the product first. The
        // test for a zero size has to stand before it, or the division itself would be by zero.
        if (size == 0 || count == 0 || count > std::numeric_limits<qint64>::max() / size)
            return 0;
        const qint64 read = file->read(static_cast<char*>(buffer), qint64(size * count));
        return read > 0 ? size_t(read) / size : 0;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    // The offset is unsigned, so a step backwards arrives wrapped round, and the cast to qint64
    // makes it negative again: -4 from the end of a file of 100 bytes gives the target 96.
    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        qint64 base = 0;
        if (origin == aiOrigin_CUR)
            base = file->pos();
        else if (origin == aiOrigin_END)
            base = file->size();
        const qint64 target = base + qint64(offset);
        // The end itself is a valid target, but nothing past it is: QFile would accept such a
        // position, so the bound is tested here. A refused seek leaves the position as it was.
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
    explicit AssetFiles(bool (*openAsset)(QFile&, const char*)) : openAsset(openAsset) {}
    // Answers from the file's metadata without opening it, so a folder or a pipe counts as absent.
    // The size is not looked at, so Open may still refuse a path that exists by this test.
    bool Exists(const char* path) const override
    {
        struct stat info {};
        return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    }
    char getOsSeparator() const override { return '/'; }
    // A null result tells the importer that the file cannot be opened. Reading modes such as "rb"
    // pass, and any mode that could write is refused before the path is touched.
    Assimp::IOStream* Open(const char* path, const char* mode) override
    {
        if (std::string(mode).find_first_of("wa+") != std::string::npos)
            return nullptr;
        auto file = std::make_unique<QFile>();
        // The size is asked of the opened file, not of the path, so it belongs to the very file
        // that will be read. On refusal the unique_ptr closes the file.
        if (!openAsset(*file, path) || file->size() > ModelFiles::maxFileSize)
            return nullptr;
        return new AssetStream(std::move(file));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    bool (*openAsset)(QFile&, const char*);
};

class LoadProgress : public Assimp::ProgressHandler
{
public:
    explicit LoadProgress(const ModelFiles::Progress& report) : report(report) {}
    // Once the callback has answered false it is not called again, and the stop lasts for the rest
    // of the import. An empty function means go on. The clamp is needed because Assimp's default
    // argument for an unknown percentage is -1.
    bool Update(float percentage) override
    {
        keepGoing = keepGoing && (!report || report(std::clamp(percentage, 0.0f, 1.0f)));
        return keepGoing;
    }
    bool stopped() const { return !keepGoing; }

private:
    // Only a reference is held, so the function has to outlive the importer that owns this
    // handler.
    const ModelFiles::Progress& report;
    bool keepGoing = true;
};

// Assimp's own steps, after the reading and its validation.
constexpr unsigned int processingSteps = aiProcess_Triangulate | aiProcess_GenSmoothNormals
    | aiProcess_JoinIdenticalVertices | aiProcess_ImproveCacheLocality | aiProcess_SortByPType;

// The triangles a validated scene's faces make once triangulated; points and lines make none.
std::size_t triangleCount(const aiScene& scene)
{
    std::size_t triangles = 0;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            // A polygon of n corners splits into n - 2 triangles: a quad makes 2, a hexagon 4.
            // Each mesh counts once here, however many nodes name it; mergeScene counts again by
            // placement.
            if (mesh.mFaces[f].mNumIndices >= 3)
                triangles += mesh.mFaces[f].mNumIndices - 2;
        }
    }
    return triangles;
}

// Infinities are refused as well as NaN. One bad coordinate rejects the whole model, because it
// would spoil the bounds that normalise takes over all the vertices.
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
    // Points into the scene, which the importer owns, so placements must not outlive the importer.
    const aiMesh* mesh;
    aiMatrix4x4 transform;
};

// Walks the tree depth first, starting from the root with the identity as parent. A mesh named by
// two nodes gives two placements, each with its own transform.
void collectPlacements(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                       std::vector<Placement>& placements)
{
    // Assimp's matrices act on column vectors, so the parent stands on the left and the node's own
    // transform is applied to a vertex first.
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

// Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 and then 128, and anything
// above 1 gives 255.
std::uint8_t colourByte(float value)
{
    // A value that is not a number fails both tests and gives 0.
    return std::uint8_t(std::lround((value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f) * 255.0f));
}

// Copies one placed mesh onto the end of the merged one, with its transform applied to the
// vertices, so that the result needs no node tree.
void appendMesh(const Placement& placed, ModelMesh& merged)
{
    const aiMesh& mesh = *placed.mesh;
    aiMatrix3x3 normalMatrix(placed.transform);
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: for a scale
    // of (2, 1, 1) it is (0.5, 1, 1). A transform that flattens an axis has no inverse, and then
    // the plain 3x3 part is used.
    if (normalMatrix.Determinant() != 0.0f)
        normalMatrix.Inverse().Transpose();
    // Face indices count from the mesh's own first vertex, so they are shifted by what is already
    // merged: after a mesh of 8 vertices, index 0 of the next becomes 8. It must be taken before
    // the vertices are appended.
    const auto first = std::uint32_t(merged.vertices.size());
    for (unsigned int v = 0; v < mesh.mNumVertices; ++v) {
        ModelVertex vertex {};
        const aiVector3D position = placed.transform * mesh.mVertices[v];
        std::copy_n(&position.x, 3, vertex.position);
        if (mesh.mNormals) {
            aiVector3D normal = normalMatrix * mesh.mNormals[v];
            normal.NormalizeSafe();
            // Unlike a bad position, a bad normal does not reject the model: the vertex keeps the
            // zero normal it was initialised with.
            if (std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z))
                std::copy_n(&normal.x, 3, vertex.normal);
        }
        // Only the first set of texture coordinates is used, and only its first two components. A
        // mesh without any keeps (0, 0).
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
            // Opaque white stands in for missing colours, since hasColours covers the merged model
            // as a whole: one coloured mesh sets it for the uncoloured ones too.
            std::fill_n(vertex.colour, 4, std::uint8_t(255));
        }
        merged.vertices.push_back(vertex);
    }
    merged.hasColours = merged.hasColours || mesh.mColors[0];
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Skipping anything but triangles keeps the index list a plain sequence of threes.
        if (face.mNumIndices != 3)
            continue;
        for (unsigned int i = 0; i < 3; ++i)
            merged.indices.push_back(first + face.mIndices[i]);
    }
}

// The positions are tested a second time because the node transforms can spoil finite ones: 1e30
// scaled by 1e10 overflows a float to infinity.
bool mergedPositionsAreNumbers(const ModelMesh& merged)
{
    return std::all_of(merged.vertices.begin(), merged.vertices.end(), [](const ModelVertex& v) {
        return std::isfinite(v.position[0]) && std::isfinite(v.position[1]) && std::isfinite(v.position[2]);
    });
}

// Centred on the origin, its largest extent the cube's edge; a model of no extent is only centred.
void normalise(ModelMesh& merged)
{
    // Doubles keep the extent finite where floats would not: from -3e38 to 3e38 is 6e38, beyond
    // the float range. The infinite starting values make the first vertex set both bounds.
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
    // One scale for all three axes keeps the proportions. If x runs from 2 to 6 and is the longest
    // axis, the centre is 4, the extent 4, and x ends at plus and minus half of objectSize. With
    // no extent, 1.0 avoids a division by zero.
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
    // Counted by placement, because a small file can name one mesh many times: 1000 faces under 3
    // nodes count as 3000. The limits are tested before the reserve calls, so an oversized scene
    // costs no memory here.
    std::size_t triangles = 0, vertices = 0;
    for (const Placement& placed : placements) {
        triangles += placed.mesh->mNumFaces;
        vertices += placed.mesh->mNumVertices;
    }
    if (triangles > ModelFiles::maxTriangles || vertices > 3 * ModelFiles::maxTriangles)
        return ModelLoad::outcome(ModelLoad::Status::TooLarge);
    auto merged = std::make_shared<ModelMesh>();
    merged->vertices.reserve(vertices);
    merged->indices.reserve(3 * triangles);
    for (const Placement& placed : placements)
        appendMesh(placed, *merged);
    // This also catches meshes that no node names, which triangleCount did count. It leaves
    // normalise with at least one vertex.
    if (merged->indices.empty())
        return ModelLoad::outcome(ModelLoad::Status::NoTriangles);
    if (!mergedPositionsAreNumbers(*merged))
        return ModelLoad::outcome(ModelLoad::Status::NotNumbers);
    normalise(*merged);
    ModelLoad load = ModelLoad::outcome(ModelLoad::Status::Loaded);
    load.mesh = std::move(merged);
    return load;
}

using Reader = std::function<const aiScene*(Assimp::Importer&, unsigned int steps)>;

// Reading is validated first, so that the checks below read only a well-formed scene and see its
// positions before any step merges or drops vertices.
ModelLoad importScene(Assimp::Importer& importer, const Reader& read, const LoadProgress& progress,
                      const AllocationBudget* budget)
{
    const aiScene* scene = read(importer, aiProcess_ValidateDataStructure);
    // The budget comes first, then the stop, then the missing scene: either of the first two may
    // show only as a failed read, and would otherwise be reported as a fault of the file.
    if (budget && budget->exceeded)
        return ModelLoad::outcome(ModelLoad::Status::TooLarge);
    if (progress.stopped())
        return ModelLoad::outcome(ModelLoad::Status::Cancelled);
    if (!scene) {
        const QString reason = QString::fromUtf8(importer.GetErrorString());
        // The validation's words for a mesh without faces.
        if (reason.contains("contains no faces"))
            return ModelLoad::outcome(ModelLoad::Status::NoTriangles);
        return ModelLoad::outcome(ModelLoad::Status::Rejected, reason);
    }
    const std::size_t triangles = triangleCount(*scene);
    if (triangles == 0)
        return ModelLoad::outcome(ModelLoad::Status::NoTriangles);
    if (triangles > ModelFiles::maxTriangles)
        return ModelLoad::outcome(ModelLoad::Status::TooLarge);
    if (!positionsAreNumbers(*scene))
        return ModelLoad::outcome(ModelLoad::Status::NotNumbers);
    if (!everyFaceHasCorners(*scene))
        return ModelLoad::outcome(ModelLoad::Status::Rejected, "the file has a face without corners");

    // The returned pointer must replace the old one, since a failed step deletes the scene and
    // gives null. The same order of checks follows as after the reading.
    scene = importer.ApplyPostProcessing(processingSteps);
    if (budget && budget->exceeded)
        return ModelLoad::outcome(ModelLoad::Status::TooLarge);
    if (progress.stopped())
        return ModelLoad::outcome(ModelLoad::Status::Cancelled);
    if (!scene)
        return ModelLoad::outcome(ModelLoad::Status::Rejected, QString::fromUtf8(importer.GetErrorString()));
    return mergeScene(*scene);
}

// The frame shared by reading from a file and from memory. `read` is called once, inside the
// importer's lifetime, and the result holds its own merged mesh, so nothing in it refers to the
// scene that dies with the importer.
ModelLoad readScene(const ModelReadRequest& request, const Reader& read)
{
    // Static, because LoadProgress keeps a reference to the function it is given.
    static const ModelFiles::Progress none;
    try {
        Assimp::Importer importer;
        // Tells the sorting by primitive type to drop points and lines rather than put them into
        // meshes of their own, so that triangles are what appendMesh receives.
        importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        LoadProgress* progress = new LoadProgress(request.progress ? *request.progress : none);
        importer.SetProgressHandler(progress); // the importer deletes it
        ModelLoad load = importScene(importer, read, *progress, request.budget);
        if (load.status == ModelLoad::Status::Loaded && progress->stopped())
            return ModelLoad::outcome(ModelLoad::Status::Cancelled);
        return load;
    } catch (const std::bad_alloc&) {
        // Covers allocations made outside Assimp's own error handling too, such as the vertex and
        // index lists of mergeScene.
        return ModelLoad::outcome(ModelLoad::Status::TooLarge);
    }
}

const char* suffixPatterns()
{
    // Filled on the first call and kept, so the returned pointer stays valid after the call. The
    // initialisation of a local static is guarded, so two threads may ask at once.
    static const aiString list = [] {
        aiString patterns;
        aiGetExtensionList(&patterns);
        return patterns;
    }();
    return list.C_Str();
}

ModelLoad readFile(const char* path, const ModelReadRequest& request)
{
    return readScene(request, [path, &request](Assimp::Importer& importer, unsigned int steps) {
        // Must be set before ReadFile, so that the model and the files it names beside it are both
        // opened through openAsset.
        importer.SetIOHandler(new AssetFiles(request.openAsset)); // the importer deletes it
        return importer.ReadFile(path, steps);
    });
}

// With no file name to go by, the suffix is the importer's hint to the format. The bytes are not
// copied here and must stay valid until the call returns.
ModelLoad readMemory(const void* bytes, std::size_t size, const char* suffix, const ModelReadRequest& request)
{
    return readScene(request, [=](Assimp::Importer& importer, unsigned int steps) {
        return importer.ReadFileFromMemory(bytes, size, steps, suffix);
    });
}

} // namespace

// C linkage keeps the name unmangled, so that dlsym finds it by ModelReader::entryName. The table
// is static, so the pointer stays good after the call; Modules::load compares its version before
// handing it on.
extern "C" const ModelReader* glslpad_model_reader()
{
    static const ModelReader reader{ModelReader::currentVersion, suffixPatterns, readFile, readMemory};
    return &reader;
}
