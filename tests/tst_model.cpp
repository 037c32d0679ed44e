// Reading model files through Assimp: what a good file becomes (merged, centred, scaled), and the
// line every kind of bad file gives, with the memory it may take. No window is needed.

#include "model.h"
#include "modelfixtures.h"
#include "testsupport.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace modelfixtures;
using testsupport::WorkDir;

namespace {

// Starts inside out, so the first vertex replaces both ends on each axis. A mesh without vertices
// would leave low at infinity and high at minus infinity.
struct Bounds {
    float low[3] = {INFINITY, INFINITY, INFINITY};
    float high[3] = {-INFINITY, -INFINITY, -INFINITY};
};

Bounds boundsOf(const ModelMesh& mesh)
{
    Bounds bounds;
    for (const ModelVertex& v : mesh.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            bounds.low[axis] = std::min(bounds.low[axis], v.position[axis]);
            bounds.high[axis] = std::max(bounds.high[axis], v.position[axis]);
        }
    }
    return bounds;
}

// Assimp's own words for a file it rejects, as its importer gives them.
QString assimpError(const QByteArray& path)
{
    // The importer owns both the scene and the error string, so the text is copied into a QString
    // before it goes out of scope.
    Assimp::Importer importer;
    // Asks for validation and no other step. An empty result therefore means that Assimp could
    // read the file, not that a load with further steps would accept it.
    if (importer.ReadFile(path.constData(), aiProcess_ValidateDataStructure))
        return QString();
    return QString::fromUtf8(importer.GetErrorString());
}

// The most memory the process has held so far, in bytes.
qint64 peakMemory()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in units of 1024 bytes. The value is a high-water mark that does not
    // fall when memory is freed, so a difference of two readings shows growth beyond the earlier
    // peak and may well be 0.
    return qint64(usage.ru_maxrss) * 1024;
}

// The path is relative, so the tests count on the work directory being the current one.
ModelLoad loadModel(const QString& name)
{
    return ModelFiles::load(ModelFiles::path(name));
}

} // namespace

// Every test function, and every data row, runs between its own init() and cleanup(), so it finds
// an empty models folder and leaves no files for the next. Functions ending in _data fill the
// table for the function of the same name.
class tst_Model : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modelIsCentredAndScaledToTheCube_data();
    void modelIsCentredAndScaledToTheCube();
    void meshesAreMergedWithTheirNodeTransforms();
    void verticesCarryTheFilesAttributesOrTheirDefaults();
    void loadedLineGroupsThousands();
    void badFileGivesItsLine_data();
    void badFileGivesItsLine();
    void fileRejectedByAssimpGivesAssimpsWords_data();
    void fileRejectedByAssimpGivesAssimpsWords();
    void headerPromisingTooMuchIsRefusedWithoutTheMemory();
    void fileAboveTheSizeLimitIsNotRead();
    void unreadableFileGivesTheSystemsReason();
    void memoryLoadTakesTheSameChecks();
    void progressCanStopALoad();
    void importableSuffixesAreAssimps_data();
    void importableSuffixesAreAssimps();
    void builtSuffixesAreTheReaders();

private:
    std::unique_ptr<WorkDir> work;
};

// A failed QVERIFY in init() makes Qt Test skip the test function, so no test runs without its
// folder.
void tst_Model::init()
{
    work = std::make_unique<WorkDir>();
    QVERIFY2(work->isValid(), qPrintable(work->errorString()));
    QVERIFY(work->mkdir("models"));
}

void tst_Model::cleanup()
{
    work.reset();
}

void tst_Model::modelIsCentredAndScaledToTheCube_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QVector<float>>("extents"); // of the loaded model, x y z

    // The expected numbers are side lengths after loading: the longest side of any model becomes
    // 10, the edge of the cube.
    QTest::newRow("tiny box away from the origin") << boxObj(0.01f, 1, -0.5f, 0.3f) << QVector<float>{10, 10, 10};
    QTest::newRow("huge box") << boxObj(1e6f, 0, 0, 0) << QVector<float>{10, 10, 10};
    // The sides scale by one common factor, so a triangle twice as wide as it is high becomes 10
    // by 5. The depth of 0 has to stay 0 and not disturb the scaling.
    QTest::newRow("flat triangle keeps its proportions") << plyTriangle(false) << QVector<float>{10, 5, 0};
    // The same triangle with other line ends must give the same extents, so the header's carriage
    // returns may not get in the way.
    QTest::newRow("PLY with CR LF line ends") << plyTriangle(false).replace("\n", "\r\n") << QVector<float>{10, 5, 0};
}

void tst_Model::modelIsCentredAndScaledToTheCube()
{
    QFETCH(QByteArray, contents);
    QFETCH(QVector<float>, extents);
    // Each row holds just the contents; the name follows from the word that opens a PLY file.
    const QString name = contents.startsWith("ply") ? "shape.ply" : "shape.obj";
    QVERIFY(work->write(ModelFiles::path(name), contents));

    const ModelLoad load = loadModel(name);
    // The status is a scoped enum. Cast to int, both values are printed when they differ.
    QCOMPARE(int(load.status), int(ModelLoad::Status::Loaded));
    const Bounds bounds = boundsOf(*load.mesh);
    for (int axis = 0; axis < 3; ++axis) {
        // The allowance of 1e-3 covers float rounding, which matters most for the row that starts
        // at a size of 1e6.
        QVERIFY2(std::abs(bounds.high[axis] - bounds.low[axis] - extents[axis]) < 1e-3f, qPrintable(QString::number(axis)));
        // Centred means that the two ends cancel out, such as -5 and 5 on a side of 10.
        QVERIFY(std::abs(bounds.high[axis] + bounds.low[axis]) < 1e-3f);
    }
}

void tst_Model::meshesAreMergedWithTheirNodeTransforms()
{
    QVERIFY(work->write("models/two.dae", colladaTwoNodes()));
    const ModelLoad load = loadModel("two.dae");
    QCOMPARE(int(load.status), int(ModelLoad::Status::Loaded));
    // One triangle from each node, in a single mesh.
    QCOMPARE(load.mesh->triangleCount(), std::size_t(2));
    // Before scaling: the first triangle spans x 0..1, y 0..1; the second, turned and moved,
    // x 9..10, y 0..1. Together 10 wide and 1 high, scaled by one to the cube's edge.
    const Bounds bounds = boundsOf(*load.mesh);
    // The centre before the move is x 5 and y 0.5, so x 0..10 becomes -5..5 and y 0..1 becomes
    // -0.5..0.5.
    QVERIFY(std::abs(bounds.low[0] + 5) < 1e-4f && std::abs(bounds.high[0] - 5) < 1e-4f);
    QVERIFY(std::abs(bounds.low[1] + 0.5f) < 1e-4f && std::abs(bounds.high[1] - 0.5f) < 1e-4f);
    // The turned triangle's corner (1, 0, 0) lands at (10, 1, 0), that is (5, 0.5) once centred.
    bool turnedCorner = false;
    for (const ModelVertex& v : load.mesh->vertices)
        turnedCorner = turnedCorner || (std::abs(v.position[0] - 5) < 1e-4f && std::abs(v.position[1] - 0.5f) < 1e-4f);
    // The bounds alone cannot prove the rotation, so one turned corner is looked for. It is
    // searched among all vertices because their order in the merged mesh is not part of what is
    // tested.
    QVERIFY(turnedCorner);
}

void tst_Model::verticesCarryTheFilesAttributesOrTheirDefaults()
{
    QVERIFY(work->write("models/box.obj", boxObj(2, 0, 0, 0)));
    QVERIFY(work->write("models/plain.ply", plyTriangle(false)));
    QVERIFY(work->write("models/coloured.ply", plyTriangle(true)));

    // The box: texture coordinates from the file, normals made by Assimp (the file has none),
    // unit length and pointing out of the box; no colours, so white.
    const ModelLoad box = loadModel("box.obj");
    QCOMPARE(int(box.status), int(ModelLoad::Status::Loaded));
    // Six faces with two triangles each.
    QCOMPARE(box.mesh->triangleCount(), std::size_t(12));
    QVERIFY(!box.mesh->hasColours);
    // A set, because many vertices share a coordinate pair; what counts is that the four corner
    // values turn up and no others.
    QSet<QPair<float, float>> texCoords;
    for (const ModelVertex& v : box.mesh->vertices) {
        const float length = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        QVERIFY(std::abs(length - 1) < 1e-4f);
        // The loaded box is centred on the origin, so a normal pointing outwards has a positive
        // dot product with its vertex's position. On the face at x = 5, normal (1, 0, 0) and
        // corner (5, 5, 5) give 5; an inward normal would give -5.
        QVERIFY(v.normal[0] * v.position[0] + v.normal[1] * v.position[1] + v.normal[2] * v.position[2] > 0);
        // Four bytes of 255: white and fully opaque.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(v.colour), 4), QByteArray(4, char(255)));
        texCoords.insert({v.texCoord[0], v.texCoord[1]});
    }
    QCOMPARE(texCoords, (QSet<QPair<float, float>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));

    // Without texture coordinates every vertex has (0, 0).
    const ModelLoad plain = loadModel("plain.ply");
    QCOMPARE(int(plain.status), int(ModelLoad::Status::Loaded));
    for (const ModelVertex& v : plain.mesh->vertices)
        QVERIFY(v.texCoord[0] == 0.0f && v.texCoord[1] == 0.0f);

    // The first colour set, vertex by vertex.
    const ModelLoad coloured = loadModel("coloured.ply");
    QCOMPARE(int(coloured.status), int(ModelLoad::Status::Loaded));
    // The flag tells colours read from the file from the default white, which the vertex bytes
    // alone could not do.
    QVERIFY(coloured.mesh->hasColours);
    QSet<QByteArray> colours;
    for (const ModelVertex& v : coloured.mesh->vertices)
        colours.insert(QByteArray(reinterpret_cast<const char*>(v.colour), 4));
    // The lengths are given because the byte strings contain zeros, at which a plain C string
    // would end. Three different values also rule out one colour being spread over the whole
    // triangle.
    QCOMPARE(colours, (QSet<QByteArray>{QByteArray("\xff\0\0\xff", 4), QByteArray("\0\xff\0\xff", 4),
                                        QByteArray("\0\0\xff\xff", 4)}));
}

void tst_Model::loadedLineGroupsThousands()
{
    // A grid of 40 by 40 quads: 3,200 triangles over 1,681 vertices.
    QByteArray grid;
    // Both loops include 40, since 40 quads in a row need 41 points: 41 * 41 = 1,681.
    for (int y = 0; y <= 40; ++y) {
        for (int x = 0; x <= 40; ++x)
            grid += "v " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " 0\n";
    }
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // OBJ numbers its vertices from 1 and a row holds 41 of them, so a + 41 is the point
            // in the next row. The first quad is 1 2 43 42.
            const int a = y * 41 + x + 1;
            grid += "f " + QByteArray::number(a) + ' ' + QByteArray::number(a + 1) + ' '
                + QByteArray::number(a + 42) + ' ' + QByteArray::number(a + 41) + '\n';
        }
    }
    QVERIFY(work->write("models/grid.obj", grid));
    // A default-constructed QLocale is a copy of the current default, kept here to put it back.
    const QLocale previous;
    // The C locale writes numbers without group separators, so the commas have to come from line()
    // itself.
    QLocale::setDefault(QLocale::c());
    const QString line = loadModel("grid.obj").line("models/grid.obj");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = loadModel("grid.obj").line("models/grid.obj");
    // Restored before the comparisons, because a failed QCOMPARE returns at once and would leave
    // the changed locale to later tests.
    QLocale::setDefault(previous);
    QCOMPARE(line, QString("models/grid.obj: 3,200 triangles, 1,681 vertices"));
    // The line must read the same whatever the default locale is.
    QCOMPARE(english, line);
}

void tst_Model::badFileGivesItsLine_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("line");

    // Three good points and no face. The OBJ rows add to it the one thing that makes the file bad.
    const QByteArray triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // The file is well formed and its points are joined, but lines are not triangles, so it must
    // be reported as holding none.
    QTest::newRow("lines only") << triangle + "l 1 2\nl 2 3\n" << "models/bad.obj holds no triangles";
    QTest::newRow("points only") << triangle + "p 1\np 2\n" << "models/bad.obj holds no triangles";
    QTest::newRow("vertices without faces")
        << "# a file that places points and joins none of them\n" + triangle << "models/bad.obj holds no triangles";
    // The bad position is the fourth vertex, used by the second face; the first face is sound, and
    // one bad corner is still enough to refuse the whole file.
    QTest::newRow("not a number among the positions")
        << triangle + "v nan 0 0\nf 1 2 3\nf 1 2 4\n" << "models/bad.obj has positions that are not numbers";
    QTest::newRow("an infinite position")
        << triangle + "v 0 inf 0\nf 1 2 4\n" << "models/bad.obj has positions that are not numbers";
    // The data ends in the middle of the third vertex, so the promised face never comes. The line
    // speaks of missing triangles and not of a broken file.
    QTest::newRow("truncated ASCII PLY, its one face cut")
        << QByteArray("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                      "end_header\n0 0 0\n1 0 0\n0 1\n")
        << "models/bad.ply holds no triangles";
    // Assimp's reader would write past its arrays.
    QTest::newRow("PLY header declaring an element twice")
        << plyTriangle(false).replace("end_header", "element face 2\nproperty list uchar int vertex_indices\nend_header")
               + "3 0 1 2\n3 0 1 2\n"
        << "Cannot load models/bad.ply: the PLY header declares element face twice";
    // Assimp's later steps would read outside the mesh it makes.
    QTest::newRow("PLY header naming a property type PLY has not")
        << plyTriangle(false).replace("property float y", "property foalt y")
        << "Cannot load models/bad.ply: the PLY header names a property type it has not: foalt";
    // Assimp's sorting by primitive type would read outside the mesh.
    QTest::newRow("PLY face without corners")
        << plyTriangle(false).replace("element face 1", "element face 3").replace("3 0 1 2\n", "4 0 1 2 0\n0\n2 0 1\n")
        << "Cannot load models/bad.ply: the file has a face without corners";
    // Assimp's reader would never return from it.
    QTest::newRow("PLY header without its end_header line")
        << plyTriangle(false).replace("end_header", "end_headers") << "Cannot load models/bad.ply: the PLY header has no end_header line";
    // Assimp's reader would skip the unknown line up to the line feed, past its end_header.
    QTest::newRow("PLY end_header after carriage returns alone")
        << plyTriangle(false).replace("end_header", "prope\r\rend_header")
        << "Cannot load models/bad.ply: the PLY header has no end_header line";
    // The count is larger than 2^64, so it fits no built-in integer type of 64 bits. It has to be
    // refused as too many and must not wrap to a small number that looks possible.
    QTest::newRow("PLY element count beyond the file")
        << QByteArray("ply\nformat ascii 1.0\nelement vertex 366666666666666666666\nproperty uchar red\n"
                      "property list uchar int vertex_indices\nend_header\n2 0 0 2 0\n3 0 1 2\n")
        << "Cannot load models/bad.ply: the PLY header declares more vertex elements than the file holds";
    // A stray letter and a zero byte stand directly before the declaration, which must be found
    // all the same. The zero byte is added as a QByteArray because a string literal would be cut
    // off there.
    QTest::newRow("PLY element count beyond the file, after junk")
        << QByteArray("ply\nformat ascii 1.0\nX") + QByteArray(1, '\0')
               + "element vertex 366666666666666666666\nproperty uchar red\n"
                 "property list uchar int vertex_indices\nend_header\n2 0 0 2 0\n3 0 1 2\n"
        << "Cannot load models/bad.ply: the PLY header declares more vertex elements than the file holds";
    // Here the zero byte sits in the format line. The damage must not keep the header's element
    // counts from being checked.
    QTest::newRow("PLY element count beyond the file, its format word damaged")
        << QByteArray("ply\nformat ascii") + QByteArray(1, '\0')
               + " 1.0\nelement vertex 366666666666666666666\nproperty uchar red\n"
                 "property list uchar int vertex_indices\nend_header\n2 0 0 2 0\n3 0 1 2\n"
        << "Cannot load models/bad.ply: the PLY header declares more vertex elements than the file holds";
    // The NaN corner is shared by two faces: joining identical vertices must not hide it.
    QTest::newRow("not a number in one corner only")
        << triangle + "v nan nan nan\nf 1 2 3\nf 2 3 4\nf 3 4 1\n" << "models/bad.obj has positions that are not numbers";
}

void tst_Model::badFileGivesItsLine()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, line);
    // The name has to agree with the one written in the row's expected line.
    const QString name = contents.startsWith("ply") ? "bad.ply" : "bad.obj";
    QVERIFY(work->write(ModelFiles::path(name), contents));
    const ModelLoad load = loadModel(name);
    // Whatever the reason for the refusal, no half-built mesh may be handed out with it.
    QVERIFY(!load.mesh);
    QCOMPARE(load.line(ModelFiles::label(name)), line);
}

void tst_Model::fileRejectedByAssimpGivesAssimpsWords_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("contents");

    // A fixed formula gives the same junk in each run: the bytes start 0, 138, 25 and repeat after
    // 251. The largest product, 4095 * 7919, still fits an int.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) % 251);
    QTest::newRow("junk named .obj") << QByteArray("junk.obj") << junk;
    // The header promises 3000 vertices of three floats, 36,000 bytes, and is followed by just
    // 100.
    QTest::newRow("truncated binary PLY")
        << QByteArray("cut.ply")
        << QByteArray("ply\nformat binary_little_endian 1.0\nelement vertex 3000\nproperty float x\n"
                      "property float y\nproperty float z\nelement face 1000\n"
                      "property list uchar int vertex_indices\nend_header\n") + QByteArray(100, '\1');
    // Valid JSON, so that the refusal comes from the version and not from the syntax.
    QTest::newRow("glTF of an unknown version")
        << QByteArray("new.gltf") << QByteArray(R"({"asset":{"version":"3.0"},"scenes":[{"nodes":[]}],"scene":0})");
    QTest::newRow("glTF naming a buffer that is not there")
        << QByteArray("lost.gltf") << modelfixtures::gltfWithLostBuffer();
}

void tst_Model::fileRejectedByAssimpGivesAssimpsWords()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, contents);
    QVERIFY(work->write("models/" + name, contents));
    const ModelLoad load = loadModel(QString::fromLatin1(name));
    QCOMPARE(int(load.status), int(ModelLoad::Status::Rejected));
    const QString label = "models/" + QString::fromLatin1(name);
    // Assimp is asked for its own text at run time, so the expected words follow the Assimp that
    // the test is linked with.
    QString expected = assimpError("models/" + name);
    // Where Assimp reads the file and only its later steps reject it, the words are the load's own.
    if (expected.isEmpty())
        expected = load.reason;
    // When expected was filled from load.reason, the comparison below proves just the wording
    // around it; this check makes sure that there is a reason at all.
    QVERIFY(!load.reason.isEmpty());
    QCOMPARE(load.line(label), "Cannot load " + label + ": " + expected);
}

void tst_Model::headerPromisingTooMuchIsRefusedWithoutTheMemory()
{
    // 353 billion vertices, which an unsigned count wraps to 812 million: ten gigabytes promised.
    QVERIFY(work->write("models/huge.off", "OFF\n353000000000 1 0\n0 0 0\n3 0 0 0\n"));
    // Taken right before the load, as the peak includes everything that the process has held
    // earlier.
    const qint64 before = peakMemory();
    const ModelLoad load = loadModel("huge.off");
    // The wrapped count is 353000000000 - 82 * 2^32 = 812681728. At 12 bytes for a position that
    // is about 9.75 GB, which must be refused before it is allocated.
    QCOMPARE(load.line("models/huge.off"), QString("models/huge.off is too large to load"));
    const qint64 taken = peakMemory() - before;
    // The bound is far below the promised size but leaves room for what the reader needs to look
    // at the file.
    QVERIFY2(taken < qint64(512) * 1024 * 1024, qPrintable(QString::number(taken)));
}

void tst_Model::fileAboveTheSizeLimitIsNotRead()
{
    // A sparse file: its size is the limit and one byte, and it takes no room on disk.
    QFile file(work->path() + "/models/big.stl");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused. Growing the file by
    // resize() writes no data.
    QVERIFY(file.resize(ModelFiles::maxFileSize + 1));
    file.close();
    const qint64 before = peakMemory();
    const ModelLoad load = loadModel("big.stl");
    // Both sizes round to 512.0 MiB, so the exact byte count is what tells the reader that the
    // file is over the limit.
    QCOMPARE(load.line("models/big.stl"),
             QString("Cannot load models/big.stl: the file holds 512.0 MiB (536870913 bytes); "
                     "model files of more than 512.0 MiB are not read"));
    // Reading the file into memory would raise the peak by about 512 MiB, eight times this bound.
    QVERIFY(peakMemory() - before < qint64(64) * 1024 * 1024);
}

void tst_Model::unreadableFileGivesTheSystemsReason()
{
    QVERIFY(work->write("models/locked.obj", boxObj(1, 0, 0, 0)));
    // The owner may write but not read, so the file can be found and yet not opened for reading.
    QVERIFY(QFile::setPermissions(work->path() + "/models/locked.obj", QFileDevice::WriteOwner));
    QVERIFY(work->mkdir("models/folder.obj"));
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a load that did
    // not look at the file's type first could hang the test.
    QVERIFY(::mkfifo("models/fifo.obj", 0600) == 0);
    // A device that delivers zeros without end. The link is followed, and it is the target's type
    // that gets reported.
    QVERIFY(::symlink("/dev/zero", "models/zero.obj") == 0);
    // The link exists but its target does not, and the reason is the same as for a file that is
    // missing altogether.
    QVERIFY(::symlink("nowhere.obj", "models/dangling.obj") == 0);

    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"folder.obj", "Cannot load models/folder.obj: Is a directory"},
        {"fifo.obj", "Cannot load models/fifo.obj: Not a regular file"},
        {"zero.obj", "Cannot load models/zero.obj: Not a regular file"},
        {"dangling.obj", "Cannot load models/dangling.obj: No such file or directory"},
        {"missing.obj", "Cannot load models/missing.obj: No such file or directory"},
    };
    for (const auto& c : cases)
        QCOMPARE(loadModel(c.name).line(QString("models/") + c.name), QString(c.line));
    // Permission bits do not hold back root, so the refusal shows only while the process acts as
    // an ordinary user. The object has to stay in scope until the last check.
    testsupport::OrdinaryUser user;
    QVERIFY(user.isActive());
    QCOMPARE(loadModel("locked.obj").line("models/locked.obj"),
             QString("Cannot load models/locked.obj: Permission denied"));
}

void tst_Model::memoryLoadTakesTheSameChecks()
{
    const QByteArray box = boxObj(3, 1, 2, 3);
    // With no file name to go by, the suffix is passed in to tell the format.
    const ModelLoad good = ModelFiles::loadFromMemory(box.constData(), std::size_t(box.size()), "obj");
    QCOMPARE(int(good.status), int(ModelLoad::Status::Loaded));
    QCOMPARE(good.mesh->triangleCount(), std::size_t(12));
    const QByteArray lines = "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\n";
    // Three points and a line, so the file is readable but has nothing to draw; the status must
    // match the one for a file on disk.
    QCOMPARE(int(ModelFiles::loadFromMemory(lines.constData(), std::size_t(lines.size()), "obj").status),
             int(ModelLoad::Status::NoTriangles));
    // The same wrapping count as in the test with huge.off, which shows that the size check does
    // not depend on there being a file.
    const QByteArray huge = "OFF\n353000000000 1 0\n0 0 0\n3 0 0 0\n";
    QCOMPARE(int(ModelFiles::loadFromMemory(huge.constData(), std::size_t(huge.size()), "off").status),
             int(ModelLoad::Status::TooLarge));
}

void tst_Model::progressCanStopALoad()
{
    QVERIFY(work->write("models/box.obj", boxObj(1, 0, 0, 0)));
    int calls = 0;
    // Returning false asks the load to stop. The counter shows that the callback was reached; if
    // it were not, the load would simply finish.
    const ModelLoad stopped = ModelFiles::load("models/box.obj", [&calls](float) { ++calls; return false; });
    QVERIFY(calls > 0);
    // Stopping has a status of its own, so it is not mistaken for a bad file.
    QCOMPARE(int(stopped.status), int(ModelLoad::Status::Cancelled));
    QVERIFY(!stopped.mesh);
}

void tst_Model::importableSuffixesAreAssimps_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("importable");

    QTest::newRow("obj") << "knot.obj" << true;
    // Suffixes are compared without regard to case.
    QTest::newRow("capital suffix") << "KNOT.OBJ" << true;
    QTest::newRow("binary glTF") << "scene.glb" << true;
    QTest::newRow("ply") << "scan.ply" << true;
    QTest::newRow("an image") << "crate.png" << false;
    QTest::newRow("a shader") << "phong.vs" << false;
    // The whole name is a known suffix, but without a dot it does not count as one.
    QTest::newRow("no suffix") << "obj" << false;
    // Nothing stands before the dot, so this is a name without a model's suffix.
    QTest::newRow("suffix alone") << ".obj" << false;
}

void tst_Model::importableSuffixesAreAssimps()
{
    QFETCH(QString, fileName);
    QFETCH(bool, importable);
    QCOMPARE(ModelFiles::importable(fileName), importable);
}

// The boxes judge names by the list the build wrote; the reader module, loaded here, must take
// exactly those, as the Assimp linked into this test does.
void tst_Model::builtSuffixesAreTheReaders()
{
    QString why;
    // An empty list stands for failure, and the reason is then printed from why.
    QStringList reader = ModelFiles::readerSuffixes(&why);
    QVERIFY2(!reader.isEmpty(), qPrintable(why));
    QStringList built = ModelFiles::builtSuffixes();
    std::string patterns;
    Assimp::Importer().GetExtensionList(patterns);
    QStringList linked;
    // Assimp lists its formats as patterns such as *.obj;*.ply. Cutting after the first dot leaves
    // obj and keeps suffixes that contain a dot themselves in one piece.
    for (const QString& pattern : QString::fromStdString(patterns).split(';', Qt::SkipEmptyParts))
        linked << pattern.mid(pattern.indexOf('.') + 1).toLower();
    // The order of the lists carries no meaning, so all three are sorted before they are compared.
    for (QStringList* list : {&reader, &built, &linked})
        list->sort();
    // Several of Assimp's importers may name the same suffix. The other two lists are compared as
    // they come, so a duplicate in either of them fails the test.
    linked.removeDuplicates();
    QCOMPARE(built, reader);
    QCOMPARE(built, linked);
    // Guards against three lists that agree but are wrong, by asking for two suffixes that the
    // other tests load.
    QVERIFY(built.contains("obj") && built.contains("ply"));
}

// Starts a QCoreApplication without a GUI, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(tst_Model)
#include "tst_model.moc"
