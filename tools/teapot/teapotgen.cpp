// Turns the Utah teapot's 32 bicubic Bezier patches into the statically initialised mesh of
// src/teapotdata.cpp: welded vertices with smooth outward normals, y up, the spout towards +x,
// and a run list of one triangle strip per patch row (single triangles where a row collapses
// into a pole).
//
//   teapotgen PATCHES OUTPUT          writes the mesh source to OUTPUT
//   teapotgen --check PATCHES SOURCE  fails unless SOURCE is exactly what would be written

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Samples per patch side are divisions + 1; ten divisions sample t = 0.4, where the spout's
// tip reaches its largest x.
constexpr int divisions = 10;
constexpr int side = divisions + 1;

// Points of different patches closer than this are one point; neighbouring samples lie
// more than 1e-3 apart.
constexpr double weldDistance = 1e-7;
// Across the seams the patches meet smoothly (their normals differ by far less than a
// degree); normals further apart at one position mark a crease that keeps two vertices.
const double sameNormalCosine = std::cos(1.0 * M_PI / 180.0);

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalized(Vec3 a) { return (1.0 / length(a)) * a; }
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 mirroredInZ(Vec3 a) { return {a.x, a.y, -a.z}; }

// The patch file keeps z up; this turns it to y up by a proper rotation (-90 degrees about x),
// which keeps every patch's orientation.
Vec3 toYUp(Vec3 a) { return {a.x, a.z, -a.y}; }

struct PatchSet {
    std::vector<std::array<int, 16>> patches; // 0-based control point numbers, 4 rows of 4
    std::vector<Vec3> points;
};

bool readPatches(const std::string& path, PatchSet& set, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    int patchCount = 0;
    in >> patchCount;
    set.patches.resize(size_t(std::max(patchCount, 0)));
    for (auto& patch : set.patches) {
        for (int& index : patch) {
            in >> index;
            --index; // the file counts from 1
        }
    }
    int pointCount = 0;
    in >> pointCount;
    set.points.resize(size_t(std::max(pointCount, 0)));
    for (Vec3& point : set.points)
        in >> point.x >> point.y >> point.z;
    if (!in || patchCount <= 0 || pointCount <= 0) {
        error = "malformed patch file " + path;
        return false;
    }
    for (const auto& patch : set.patches) {
        for (int index : patch) {
            if (index < 0 || index >= pointCount) {
                error = "control point number out of range in " + path;
                return false;
            }
        }
    }
    return true;
}

// The cubic Bernstein polynomials and their derivatives at u.
std::array<double, 4> bernstein(double u)
{
    const double v = 1.0 - u;
    return {v * v * v, 3.0 * u * v * v, 3.0 * u * u * v, u * u * u};
}

std::array<double, 4> bernsteinDerivative(double u)
{
    const double v = 1.0 - u;
    return {-3.0 * v * v, 3.0 * v * v - 6.0 * u * v, 6.0 * u * v - 3.0 * u * u, 3.0 * u * u};
}

struct Sample {
    Vec3 position;
    Vec3 normal; // unit length, outwards
};

// Sum over the control grid of weightT[i] * weightS[j] * C[4i + j].
Vec3 combine(const PatchSet& set, const std::array<int, 16>& patch, const std::array<double, 4>& weightS,
             const std::array<double, 4>& weightT)
{
    Vec3 sum;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            sum = sum + (weightT[size_t(i)] * weightS[size_t(j)]) * set.points[size_t(patch[size_t(4 * i + j)])];
    }
    return sum;
}

// dP/ds x dP/dt, which points outwards on every patch of the teapot (s along a row, t across).
Vec3 surfaceNormal(const PatchSet& set, const std::array<int, 16>& patch, double s, double t)
{
    const Vec3 alongS = combine(set, patch, bernsteinDerivative(s), bernstein(t));
    const Vec3 alongT = combine(set, patch, bernstein(s), bernsteinDerivative(t));
    return cross(alongS, alongT);
}

Sample evaluate(const PatchSet& set, const std::array<int, 16>& patch, double s, double t)
{
    const Vec3 position = combine(set, patch, bernstein(s), bernstein(t));
    Vec3 normal = surfaceNormal(set, patch, s, t);
    if (length(normal) < 1e-9) {
        // A row of the control grid collapsed into one point (the knob top, the bottom centre):
        // dP/ds vanishes there. Those poles lie on the axis of revolution, where the smooth
        // normal is the axis itself, up or down as the nearby surface says.
        const double nearby = t < 0.5 ? t + 1e-3 : t - 1e-3;
        normal = {0.0, 0.0, surfaceNormal(set, patch, s, nearby).z < 0.0 ? -1.0 : 1.0};
    }
    return {toYUp(position), toYUp(normalized(normal))};
}

struct Vertex {
    Vec3 position;
    Vec3 normalSum; // of the samples welded into this vertex
    Vec3 normal() const { return normalized(normalSum); }
};

using PatchGrid = std::array<std::array<int, side>, side>; // vertex numbers, [row t][column s]

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<PatchGrid> grids;
};

// Finds the vertex at the sample's position with the same smooth normal, or adds one.
int weld(std::vector<Vertex>& vertices, const Sample& sample)
{
    for (size_t n = 0; n < vertices.size(); ++n) {
        Vertex& vertex = vertices[n];
        if (length(vertex.position - sample.position) < weldDistance
            && dot(vertex.normal(), sample.normal) > sameNormalCosine) {
            vertex.normalSum = vertex.normalSum + sample.normal;
            return int(n);
        }
    }
    vertices.push_back({sample.position, sample.normal});
    return int(vertices.size() - 1);
}

Mesh tessellate(const PatchSet& set)
{
    Mesh mesh;
    for (const auto& patch : set.patches) {
        PatchGrid grid{};
        for (int i = 0; i < side; ++i) {
            for (int j = 0; j < side; ++j) {
                const double s = double(j) / divisions;
                const double t = double(i) / divisions;
                grid[size_t(i)][size_t(j)] = weld(mesh.vertices, evaluate(set, patch, s, t));
            }
        }
        mesh.grids.push_back(grid);
    }
    return mesh;
}

int mirrorPartner(const std::vector<Vertex>& vertices, const Vertex& vertex)
{
    const Vec3 position = mirroredInZ(vertex.position);
    const Vec3 normal = mirroredInZ(vertex.normal());
    for (size_t n = 0; n < vertices.size(); ++n) {
        if (length(vertices[n].position - position) < weldDistance
            && dot(vertices[n].normal(), normal) > sameNormalCosine)
            return int(n);
    }
    return -1;
}

// The control points are mirror-symmetric about z = 0, but mirrored patches sum their terms
// in other orders; this makes each mirror pair exact, so the single-precision data is too.
bool makeMirrorSymmetric(std::vector<Vertex>& vertices, std::string& error)
{
    for (size_t n = 0; n < vertices.size(); ++n) {
        const int partner = mirrorPartner(vertices, vertices[n]);
        if (partner < 0) {
            error = "vertex " + std::to_string(n) + " has no mirror image";
            return false;
        }
        Vertex& a = vertices[n];
        Vertex& b = vertices[size_t(partner)];
        if (size_t(partner) == n) {
            a.position.z = 0.0;
            a.normalSum = {a.normalSum.x, a.normalSum.y, 0.0};
        } else if (size_t(partner) > n) {
            a.position = 0.5 * (a.position + mirroredInZ(b.position));
            a.normalSum = a.normal() + mirroredInZ(b.normal());
            b.position = mirroredInZ(a.position);
            b.normalSum = mirroredInZ(a.normalSum);
        }
    }
    return true;
}

struct Run {
    bool strip; // else one single triangle
    std::vector<int> indices;
    int patch;
    int row;
};

bool isDegenerate(int a, int b, int c) { return a == b || b == c || a == c; }

// The strip Q[i+1][0], Q[i][0], Q[i+1][1], Q[i][1], ... starts counter-clockwise seen from
// outside, and the strip's alternation keeps every later triangle so.
std::vector<int> rowStrip(const PatchGrid& grid, int row)
{
    std::vector<int> strip;
    for (int j = 0; j < side; ++j) {
        strip.push_back(grid[size_t(row + 1)][size_t(j)]);
        strip.push_back(grid[size_t(row)][size_t(j)]);
    }
    return strip;
}

bool stripHasDegenerateTriangle(const std::vector<int>& strip)
{
    for (size_t k = 2; k < strip.size(); ++k) {
        if (isDegenerate(strip[k - 2], strip[k - 1], strip[k]))
            return true;
    }
    return false;
}

// The two counter-clockwise triangles of each quad of the row, those with area only: a row
// next to a pole is a fan, which no strip covers without repeating the pole.
std::vector<std::array<int, 3>> rowTriangles(const PatchGrid& grid, int row)
{
    std::vector<std::array<int, 3>> triangles;
    const auto& here = grid[size_t(row)];
    const auto& next = grid[size_t(row + 1)];
    for (size_t j = 0; j + 1 < size_t(side); ++j) {
        const std::array<std::array<int, 3>, 2> quad = {{{here[j], here[j + 1], next[j + 1]},
                                                         {here[j], next[j + 1], next[j]}}};
        for (const auto& triangle : quad) {
            if (!isDegenerate(triangle[0], triangle[1], triangle[2]))
                triangles.push_back(triangle);
        }
    }
    return triangles;
}

std::vector<Run> makeRuns(const Mesh& mesh)
{
    std::vector<Run> runs;
    for (size_t p = 0; p < mesh.grids.size(); ++p) {
        for (int row = 0; row < divisions; ++row) {
            const std::vector<int> strip = rowStrip(mesh.grids[p], row);
            if (!stripHasDegenerateTriangle(strip)) {
                runs.push_back({true, strip, int(p), row});
                continue;
            }
            for (const auto& triangle : rowTriangles(mesh.grids[p], row))
                runs.push_back({false, {triangle[0], triangle[1], triangle[2]}, int(p), row});
        }
    }
    return runs;
}

// Every triangle must turn counter-clockwise seen from the side its vertex normals point to.
bool checkWinding(const std::vector<Vertex>& vertices, const std::vector<Run>& runs, std::string& error)
{
    for (const Run& run : runs) {
        for (size_t k = 2; k < run.indices.size(); k += run.strip ? 1 : 3) {
            std::array<int, 3> t = {run.indices[k - 2], run.indices[k - 1], run.indices[k]};
            if (run.strip && k % 2 == 1)
                std::swap(t[0], t[1]); // odd triangles of a strip are drawn with the order swapped
            const Vec3 a = vertices[size_t(t[0])].position;
            const Vec3 face = cross(vertices[size_t(t[1])].position - a, vertices[size_t(t[2])].position - a);
            for (int n : t) {
                if (dot(face, vertices[size_t(n)].normal()) <= 0.0) {
                    error = "triangle against its normals in patch " + std::to_string(run.patch + 1)
                        + ", row " + std::to_string(run.row);
                    return false;
                }
            }
        }
    }
    return true;
}

// The shortest text that reads back as the same float, as a C++ float literal.
std::string floatLiteral(double value)
{
    const float f = float(value);
    if (f == 0.0f)
        return "0.0f"; // also for -0
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text + "f";
}

const char* const partNames[] = {"rim", "rim", "rim", "rim", "body", "body", "body", "body", "body",
                                 "body", "body", "body", "handle", "handle", "handle", "handle",
                                 "spout", "spout", "spout", "spout", "lid knob", "lid knob",
                                 "lid knob", "lid knob", "lid", "lid", "lid", "lid", "bottom",
                                 "bottom", "bottom", "bottom"};

std::string partName(int patch)
{
    return patch < int(std::size(partNames)) ? partNames[patch] : "patch";
}

void writeVectorArray(std::ostream& out, const char* name, const std::vector<Vertex>& vertices,
                      bool normals)
{
    out << "const float " << name << "[] = {\n";
    for (size_t n = 0; n < vertices.size(); ++n) {
        const Vec3 v = normals ? vertices[n].normal() : vertices[n].position;
        out << "    " << floatLiteral(v.x) << ", " << floatLiteral(v.y) << ", " << floatLiteral(v.z)
            << ", // " << n << "\n";
    }
    out << "};\n\n";
}

void writeIndices(std::ostream& out, const std::vector<Run>& runs)
{
    out << "const unsigned short teapotIndices[] = {\n";
    int patch = -1;
    for (const Run& run : runs) {
        if (run.patch != patch) {
            patch = run.patch;
            out << "    // patch " << patch + 1 << " (" << partName(patch) << ")\n";
        }
        out << "   ";
        for (int index : run.indices)
            out << " " << index << ",";
        out << "\n";
    }
    out << "};\n\n";
}

void writeRuns(std::ostream& out, const std::vector<Run>& runs)
{
    out << "const TeapotRun teapotRuns[] = {\n";
    for (const Run& run : runs) {
        out << "    {" << (run.strip ? "GL_TRIANGLE_STRIP" : "GL_TRIANGLES") << ", " << run.indices.size()
            << "}, // patch " << run.patch + 1 << ", row " << run.row << "\n";
    }
    out << "};\n\n";
}

std::string meshSource(const Mesh& mesh, const std::vector<Run>& runs)
{
    std::ostringstream out;
    out << "// The Utah teapot as an indexed mesh, y up, spout towards +x, base on y = 0.\n"
           "// Generated by tools/teapot/teapotgen from tools/teapot/teapot-patches.txt: each of the\n"
           "// 32 Bezier patches sampled on an "
        << side << " x " << side
        << " grid, points shared by patches welded into one vertex\n"
           "// with one smooth unit normal, one triangle strip per patch row and single triangles\n"
           "// where a row closes around the knob top or the bottom centre. Do not edit by hand:\n"
           "// build the teapot-data target to regenerate it.\n\n"
           "#include \"glwidget.h\"\n\n"
           "#include <iterator>\n\n";
    writeVectorArray(out, "teapotVertices", mesh.vertices, false);
    writeVectorArray(out, "teapotNormals", mesh.vertices, true);
    writeIndices(out, runs);
    writeRuns(out, runs);
    out << "static_assert(std::size(teapotVertices) == std::size(teapotNormals), \"one normal per vertex\");\n"
           "static_assert(std::size(teapotVertices) / 3 <= 65536, \"16-bit indices\");\n\n"
           "const int teapotVertexCount = int(std::size(teapotVertices) / 3);\n"
           "const int teapotIndexCount = int(std::size(teapotIndices));\n"
           "const int teapotRunCount = int(std::size(teapotRuns));\n";
    return out.str();
}

bool generate(const std::string& patchPath, std::string& source, std::string& error)
{
    PatchSet set;
    if (!readPatches(patchPath, set, error))
        return false;
    Mesh mesh = tessellate(set);
    if (mesh.vertices.size() > 65536) {
        error = "too many vertices for 16-bit indices";
        return false;
    }
    if (!makeMirrorSymmetric(mesh.vertices, error))
        return false;
    const std::vector<Run> runs = makeRuns(mesh);
    if (!checkWinding(mesh.vertices, runs, error))
        return false;
    source = meshSource(mesh, runs);
    return true;
}

bool readFile(const std::string& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    contents = buffer.str();
    return true;
}

int usage()
{
    std::cerr << "usage: teapotgen PATCHES OUTPUT\n"
                 "       teapotgen --check PATCHES SOURCE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 4 && std::string(argv[1]) == "--check";
    if (argc != 3 && !check)
        return usage();
    const std::string patchPath = argv[check ? 2 : 1];
    const std::string targetPath = argv[check ? 3 : 2];

    std::string source, error;
    if (!generate(patchPath, source, error)) {
        std::cerr << "teapotgen: " << error << "\n";
        return 1;
    }
    if (check) {
        std::string existing;
        if (!readFile(targetPath, existing) || existing != source) {
            std::cerr << "teapotgen: " << targetPath
                      << " is not what the generator makes; build the teapot-data target\n";
            return 1;
        }
        return 0;
    }
    std::ofstream out(targetPath, std::ios::binary);
    out << source;
    if (!out.flush()) {
        std::cerr << "teapotgen: cannot write " << targetPath << "\n";
        return 1;
    }
    return 0;
}
