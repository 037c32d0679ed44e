// Fuzz target: the model loading path, Assimp reading from memory with the same steps and checks
// as a file, against what a loaded model must be.
//
// The input's first byte chooses the format (the suffix Assimp is told), the rest is the file. A
// model that loads has triangles over its own vertices, every position a number within the cube's
// size, every normal a number; one that does not load has no mesh and a line that says why.

#include "model.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

const char* const suffixes[] = {"obj", "ply", "stl", "off", "gltf", "glb", "dae", "3ds", "x", "ase", "fbx", "md2"};

void fail(const char* why)
{
    std::fprintf(stderr, "fuzz_model: %s\n", why);
    std::abort();
}

bool finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

void checkLoaded(const ModelMesh& mesh)
{
    if (mesh.indices.empty() || mesh.indices.size() % 3 != 0)
        fail("a loaded model without whole triangles");
    if (mesh.triangleCount() > ModelFiles::maxTriangles)
        fail("a loaded model above the triangle limit");
    for (std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertices.size())
            fail("an index past the vertices");
    }
    const float bound = ModelFiles::objectSize / 2 * 1.001f;
    for (const ModelVertex& v : mesh.vertices) {
        if (!finite(v.position, 3) || !finite(v.normal, 3))
            fail("a position or a normal that is not a number");
        for (float p : v.position) {
            if (std::abs(p) > bound)
                fail("a position outside the cube's size");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const char* suffix = suffixes[data[0] % std::size(suffixes)];
    const ModelLoad load = ModelFiles::loadFromMemory(data + 1, size - 1, suffix);
    if (load.status == ModelLoad::Status::Loaded) {
        if (!load.mesh)
            fail("loaded without a mesh");
        checkLoaded(*load.mesh);
    } else if (load.mesh) {
        fail("a mesh from a load that failed");
    } else if (load.line("models/fuzz").isEmpty()) {
        fail("a failure without a line");
    }
    return 0;
}
