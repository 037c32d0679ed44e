// Turns the Utah teapot's 32 bicubic Bezier patches into the statically initialised mesh of
// src/teapotdata.cpp: welded vertices with smooth outward normals, y up, the spout towards +x,
// and one triangle strip that runs ring by ring around the body, the lid, the spout and the
// handle.
//
//   teapotgen PATCHES OUTPUT          writes the mesh source to OUTPUT
//   teapotgen --check PATCHES SOURCE  fails unless SOURCE is exactly what would be written

#include <algorithm>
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

// A triangle strip along one ring of patch rows: the quads between sample rows `row` and `row + 1`
// of each patch in `patches`, one patch after the other across the edges they share.
struct Strip {
    std::vector<int> indices;
    std::vector<int> patches; // 0-based, in the strip's order
    int row = 0;
};

const char* const partNames[] = {"rim", "rim", "rim", "rim", "body", "body", "body", "body", "body",
                                 "body", "body", "body", "handle", "handle", "handle", "handle",
                                 "spout", "spout", "spout", "spout", "lid knob", "lid knob",
                                 "lid knob", "lid knob", "lid", "lid", "lid", "lid", "bottom",
                                 "bottom", "bottom", "bottom"};

std::string partName(int patch)
{
    return patch < int(std::size(partNames)) ? partNames[patch] : "patch";
}

// "rim, row 3 (patches 1-4)"
std::string stripName(const Strip& strip)
{
    std::string patches = std::to_string(strip.patches.front() + 1);
    if (strip.patches.size() > 1)
        patches += "-" + std::to_string(strip.patches.back() + 1);
    return partName(strip.patches.front()) + ", row " + std::to_string(strip.row) + " (patch"
        + (strip.patches.size() > 1 ? "es " : " ") + patches + ")";
}

// Strips joined into one draw call by repeated indices (triangles without area).
struct Run {
    std::vector<int> indices;
    std::vector<size_t> stripStarts; // where each strip's own indices begin, bridge included
    std::vector<std::string> stripNames;
};

bool isDegenerate(int a, int b, int c) { return a == b || b == c || a == c; }

// The strip Q[i+1][0], Q[i][0], Q[i+1][1], Q[i][1], ... starts counter-clockwise seen from
// outside, and the strip's alternation keeps every later triangle so. A row next to a pole, where
// Q[i] is one vertex, makes every second triangle one without area.
std::vector<int> rowStrip(const PatchGrid& grid, int row)
{
    std::vector<int> strip;
    for (int j = 0; j < side; ++j) {
        strip.push_back(grid[size_t(row + 1)][size_t(j)]);
        strip.push_back(grid[size_t(row)][size_t(j)]);
    }
    return strip;
}

// The patch whose s = 0 edge is this patch's s = 1 edge, vertex by vertex, or -1: the next patch
// around the body, the lid, the spout or the handle.
int nextAcrossS(const Mesh& mesh, size_t patch)
{
    const PatchGrid& here = mesh.grids[patch];
    for (size_t q = 0; q < mesh.grids.size(); ++q) {
        bool shared = q != patch;
        for (int i = 0; i < side && shared; ++i)
            shared = mesh.grids[q][size_t(i)][0] == here[size_t(i)][size_t(divisions)];
        if (shared)
            return int(q);
    }
    return -1;
}

// Whether following the patches across their s edges from p comes back to p.
bool closesIntoRing(const std::vector<int>& next, int p)
{
    int q = next[size_t(p)];
    for (size_t steps = 0; q >= 0 && q != p && steps < next.size(); ++steps)
        q = next[size_t(q)];
    return q == p;
}

// The patches in chains across their shared s edges, each chain starting where it has no
// predecessor (or at its lowest patch number when it closes into a ring).
std::vector<std::vector<int>> patchChains(const Mesh& mesh)
{
    const size_t count = mesh.grids.size();
    std::vector<int> next(count), previous(count, -1);
    for (size_t p = 0; p < count; ++p) {
        next[p] = nextAcrossS(mesh, p);
        if (next[p] >= 0)
            previous[size_t(next[p])] = int(p);
    }
    std::vector<bool> taken(count, false);
    std::vector<std::vector<int>> chains;
    for (size_t p = 0; p < count; ++p) {
        if (taken[p])
            continue;
        int start = int(p);
        if (!closesIntoRing(next, int(p))) {
            while (previous[size_t(start)] >= 0 && !taken[size_t(previous[size_t(start)])])
                start = previous[size_t(start)];
        }
        std::vector<int> chain;
        for (int q = start; q >= 0 && !taken[size_t(q)]; q = next[size_t(q)]) {
            taken[size_t(q)] = true;
            chain.push_back(q);
        }
        chains.push_back(chain);
    }
    return chains;
}

// One strip per row of each chain: the rows of its patches joined where they share two vertices.
std::vector<Strip> chainStrips(const Mesh& mesh)
{
    std::vector<Strip> strips;
    for (const std::vector<int>& chain : patchChains(mesh)) {
        for (int row = 0; row < divisions; ++row) {
            Strip strip;
            strip.row = row;
            strip.patches = chain;
            for (int patch : chain) {
                const std::vector<int> piece = rowStrip(mesh.grids[size_t(patch)], row);
                const auto from = strip.indices.empty() ? piece.begin() : piece.begin() + 2;
                strip.indices.insert(strip.indices.end(), from, piece.end());
            }
            strips.push_back(strip);
        }
    }
    return strips;
}

bool shareAVertex(const Strip& a, const Strip& b)
{
    for (int n : a.indices) {
        if (std::find(b.indices.begin(), b.indices.end(), n) != b.indices.end())
            return true;
    }
    return false;
}

// Each strip followed by one that shares vertices with it where there is one (the next row, across
// the body from the rim down to the bottom's centre), so that the driver meets each vertex again
// while it still holds it.
std::vector<Strip> neighboursInTurn(std::vector<Strip> strips)
{
    std::vector<Strip> ordered;
    while (!strips.empty()) {
        auto next = strips.begin();
        if (!ordered.empty()) {
            const auto touching = std::find_if(strips.begin(), strips.end(),
                                               [&](const Strip& s) { return shareAVertex(ordered.back(), s); });
            if (touching != strips.end())
                next = touching;
        }
        ordered.push_back(*next);
        strips.erase(next);
    }
    return ordered;
}

// All strips as one: between two of them the last index of one and the first of the next are
// repeated, and once more where needed to start the next strip on an even place, since a strip's
// parity decides which way its triangles turn.
Run joined(const std::vector<Strip>& strips)
{
    Run run;
    for (const Strip& strip : strips) {
        run.stripStarts.push_back(run.indices.size());
        if (!run.indices.empty()) {
            run.indices.push_back(run.indices.back());
            run.indices.push_back(strip.indices.front());
            if (run.indices.size() % 2 == 1)
                run.indices.push_back(strip.indices.front());
        }
        run.indices.insert(run.indices.end(), strip.indices.begin(), strip.indices.end());
        run.stripNames.push_back(stripName(strip));
    }
    return run;
}

// The triangles of a strip in the order the GL turns them: every second one is swapped.
std::vector<std::array<int, 3>> stripTriangles(const std::vector<int>& strip)
{
    std::vector<std::array<int, 3>> triangles;
    for (size_t k = 2; k < strip.size(); ++k) {
        if (k % 2 == 0)
            triangles.push_back({strip[k - 2], strip[k - 1], strip[k]});
        else
            triangles.push_back({strip[k - 1], strip[k - 2], strip[k]});
    }
    return triangles;
}

// Every triangle with area must turn counter-clockwise seen from the side its vertex normals
// point to, and there must be as many of them as the patches' quads make.
bool checkTriangles(const std::vector<Vertex>& vertices, const Run& run, size_t expected, std::string& error)
{
    size_t withArea = 0;
    for (const auto& t : stripTriangles(run.indices)) {
        if (isDegenerate(t[0], t[1], t[2]))
            continue;
        ++withArea;
        const Vec3 a = vertices[size_t(t[0])].position;
        const Vec3 face = cross(vertices[size_t(t[1])].position - a, vertices[size_t(t[2])].position - a);
        for (int n : t) {
            if (dot(face, vertices[size_t(n)].normal()) <= 0.0) {
                error = "triangle " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " "
                    + std::to_string(t[2]) + " against its normals";
                return false;
            }
        }
    }
    if (withArea != expected) {
        error = std::to_string(withArea) + " triangles with area, not " + std::to_string(expected);
        return false;
    }
    return true;
}

// Two triangles per cell of the grids, one per cell next to a pole.
size_t trianglesWithArea(const Mesh& mesh)
{
    size_t count = 0;
    for (const PatchGrid& grid : mesh.grids) {
        for (int i = 0; i < divisions; ++i) {
            for (int j = 0; j < divisions; ++j) {
                const int a = grid[size_t(i)][size_t(j)], b = grid[size_t(i)][size_t(j + 1)];
                const int c = grid[size_t(i + 1)][size_t(j + 1)], d = grid[size_t(i + 1)][size_t(j)];
                count += (isDegenerate(a, b, c) ? 0u : 1u) + (isDegenerate(a, c, d) ? 0u : 1u);
            }
        }
    }
    return count;
}

// Renumbers the vertices in the order the run first uses them, so that each strip reads a short
// stretch of the arrays.
void numberInOrderOfUse(Mesh& mesh, Run& run)
{
    std::vector<int> newNumber(mesh.vertices.size(), -1);
    std::vector<Vertex> ordered;
    for (int& n : run.indices) {
        if (newNumber[size_t(n)] < 0) {
            newNumber[size_t(n)] = int(ordered.size());
            ordered.push_back(mesh.vertices[size_t(n)]);
        }
        n = newNumber[size_t(n)];
    }
    mesh.vertices = ordered;
    for (PatchGrid& grid : mesh.grids) {
        for (auto& row : grid) {
            for (int& n : row)
                n = newNumber[size_t(n)];
        }
    }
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

// One line per strip, the bridge from the strip before at its start.
void writeIndices(std::ostream& out, const Run& run)
{
    out << "const unsigned short teapotIndices[] = {\n";
    for (size_t s = 0; s < run.stripStarts.size(); ++s) {
        const size_t end = s + 1 < run.stripStarts.size() ? run.stripStarts[s + 1] : run.indices.size();
        out << "    // " << run.stripNames[s] << "\n   ";
        for (size_t k = run.stripStarts[s]; k < end; ++k)
            out << " " << run.indices[k] << ",";
        out << "\n";
    }
    out << "};\n\n";
}

void writeRuns(std::ostream& out, const Run& run)
{
    out << "const TeapotRun teapotRuns[] = {\n"
           "    {GL_TRIANGLE_STRIP, " << run.indices.size() << "}, // all " << run.stripNames.size() << " strips\n"
           "};\n\n";
}

std::string meshSource(const Mesh& mesh, const Run& run)
{
    std::ostringstream out;
    out << "// The Utah teapot as an indexed mesh, y up, spout towards +x, base on y = 0.\n"
           "// Generated by tools/teapot/teapotgen from tools/teapot/teapot-patches.txt: each of the\n"
           "// 32 Bezier patches sampled on an "
        << side << " x " << side
        << " grid, points shared by patches welded into one vertex\n"
           "// with one smooth unit normal, one triangle strip per row of quads around the body, lid,\n"
           "// spout or handle, and all strips joined into one by repeated indices. Vertices are\n"
           "// numbered in the order the strip first uses them. Do not edit by hand: build the\n"
           "// teapot-data target to regenerate it.\n\n"
           "#include \"teapot.h\"\n\n"
           "#include <iterator>\n\n";
    writeVectorArray(out, "teapotVertices", mesh.vertices, false);
    writeVectorArray(out, "teapotNormals", mesh.vertices, true);
    writeIndices(out, run);
    writeRuns(out, run);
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
    Run run = joined(neighboursInTurn(chainStrips(mesh)));
    if (!checkTriangles(mesh.vertices, run, trianglesWithArea(mesh), error))
        return false;
    numberInOrderOfUse(mesh, run);
    source = meshSource(mesh, run);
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
