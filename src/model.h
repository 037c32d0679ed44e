#ifndef GLSLPAD_MODEL_H
#define GLSLPAD_MODEL_H

// Models read from files through Assimp: every mesh of a scene merged into one list of triangles,
// centred on the origin and scaled to the cube's size, then held in GL buffers for drawing.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <qopengl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One vertex as the buffers hold it: what the shader reads as gl_Vertex, gl_Normal,
// gl_MultiTexCoord0 and gl_Color.
struct ModelVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
    std::uint8_t colour[4];
};

// A model ready to be drawn: three indices a triangle.
struct ModelMesh {
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;
    bool hasColours = false; // else every vertex is white

    std::size_t triangleCount() const { return indices.size() / 3; }
};

// The outcome of reading a model, with the words for the pane.
struct ModelLoad {
    enum class Status { Loaded, Rejected, NoTriangles, NotNumbers, TooLarge, Cancelled };
    Status status = Status::Rejected;
    QString reason; // for Rejected: why, in Assimp's or the system's words
    std::shared_ptr<ModelMesh> mesh; // for Loaded

    // The pane's line about the model shown as `label` (models/NAME).
    QString line(const QString& label) const;

    static ModelLoad outcome(Status status, const QString& reason = QString())
    {
        ModelLoad load;
        load.status = status;
        load.reason = reason;
        return load;
    }
};

Q_DECLARE_METATYPE(ModelLoad)

namespace ModelFiles {

// The folder of models below the working directory, and how an entry of it is named.
extern const char* const folder;
QByteArray path(const QString& name);
QString label(const QString& name);
// Whether Assimp imports files with this name's suffix (case-insensitive, as Assimp judges), by
// builtSuffixes.
bool importable(const QString& fileName);
// The suffixes, lower-case, that the Assimp the program was built with imports: known without
// loading the reader.
QStringList builtSuffixes();
// The suffixes the model reader's Assimp imports, lower-case, asked of the reader itself (which
// loads it); none, with the reason in `why`, when it cannot be loaded.
QStringList readerSuffixes(QString* why = nullptr);
// The folder's regular files (symlinks followed) that Assimp imports, not hidden, sorted as the
// other boxes are. A missing folder lists none.
QStringList scan();

// Larger files are refused before they are read; larger scenes before any buffer is made.
constexpr std::int64_t maxFileSize = std::int64_t(512) * 1024 * 1024;
constexpr std::size_t maxTriangles = 50 * 1000 * 1000;
// The edge of the cube the viewport draws: a model's largest extent is scaled to it.
constexpr float objectSize = 10.0f;

// Called with Assimp's progress from 0 to 1; returning false stops the load.
using Progress = std::function<bool(float)>;

// Reads a model from its file. The files it names (materials, buffers) are read beside it. Every
// file goes through the asset rules: regular files only, opened without blocking. The first read
// loads the reader module (modelreader.h); when it cannot be loaded, every read is refused.
ModelLoad load(const QByteArray& path, const Progress& progress = {});
// The same steps and checks on a file's bytes; `suffix` tells the format ("obj", "ply", ...).
ModelLoad loadFromMemory(const void* bytes, std::size_t size, const char* suffix);

} // namespace ModelFiles

// A model's vertex and index buffers, made once in the current GL context. The context must be
// current again when it is destroyed.
class ModelBuffers
{
public:
    explicit ModelBuffers(const ModelMesh& mesh);
    ~ModelBuffers();
    ModelBuffers(const ModelBuffers&) = delete;
    ModelBuffers& operator=(const ModelBuffers&) = delete;

    // Draws every triangle with the program and material that are current, both faces.
    void draw() const;

    std::size_t triangleCount() const { return std::size_t(indexCount) / 3; }
    std::size_t vertexCount() const { return vertices; }
    bool isValid() const { return vertexBuffer != 0 && indexBuffer != 0; }

private:
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLsizei indexCount = 0;
    GLenum indexType = GL_UNSIGNED_INT;
    std::size_t vertices = 0;
    bool hasColours = false;
};

#endif
