// Fuzz target: the catalogue's name rules and the taken-names rule of one scan, against a model
// written over plain byte strings.
//
// The input is a list of directory entry names separated by '/' or NUL, the two bytes no file name
// can hold. Both passes of the scan see the same names in the same order.

#include "assets.h"

#include <QString>
#include <QSet>
#include <QVector>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct ModelEntry {
    char kind = 0; // 0 skipped, 'S' shader pair, 'T' 2D texture, 'C' cube map
    std::string name;
};

bool endsWith(const std::string& name, const std::string& suffix)
{
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool skippedByDots(const std::string& name)
{
    return (name.size() > 0 && name[0] == '.') || (name.size() > 1 && name[1] == '.');
}

std::string beforeFirst(const std::string& text, char separator)
{
    return text.substr(0, text.find(separator));
}

ModelEntry modelShader(const std::string& name)
{
    if (skippedByDots(name) || !(endsWith(name, ".vs") || endsWith(name, ".fs")))
        return {};
    return {'S', beforeFirst(name, '.')};
}

ModelEntry modelTexture(const std::string& name)
{
    if (skippedByDots(name) || !(endsWith(name, ".jpg") || endsWith(name, ".png")))
        return {};
    const std::string base = beforeFirst(name, '.');
    for (const char* face : {"_down", "_up", "_left", "_right", "_front", "_back"}) {
        if (base.find(face) != std::string::npos)
            return {'C', beforeFirst(base, '_')};
    }
    return {'T', base};
}

char kindCode(Catalogue::Kind kind)
{
    switch (kind) {
    case Catalogue::Kind::ShaderPair: return 'S';
    case Catalogue::Kind::Texture2D: return 'T';
    case Catalogue::Kind::CubeMap: return 'C';
    case Catalogue::Kind::Skipped: break;
    }
    return 0;
}

[[noreturn]] void fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "catalogue mismatch: %s for entry \"%s\"\n", what, name.c_str());
    std::abort();
}

void checkEntry(const Catalogue::Entry& judged, const ModelEntry& expected, const std::string& name)
{
    if (kindCode(judged.kind) != expected.kind)
        fail("kind", name);
    if (expected.kind != 0 && judged.name.toLatin1().toStdString() != expected.name)
        fail("listed name", name);
}

// One pass of the model: names in order, a name listed once however many entries give it, the
// taken names shared by every kind of the pass.
void modelPass(const Names& names, ModelEntry (*judge)(const std::string&), Names& first, char firstKind,
               Names& second)
{
    Names taken;
    for (const std::string& name : names) {
        const ModelEntry entry = judge(name);
        if (entry.kind == 0)
            continue;
        bool isTaken = false;
        for (const std::string& t : taken)
            isTaken = isTaken || t == entry.name;
        if (isTaken)
            continue;
        taken.push_back(entry.name);
        (entry.kind == firstKind ? first : second).push_back(entry.name);
    }
}

void compareList(const QVector<QString*>& listed, const Names& expected, const char* what)
{
    if (listed.size() != int(expected.size()))
        fail(what, "(list length)");
    for (int i = 0; i < listed.size(); ++i) {
        if (listed[i]->toLatin1().toStdString() != expected[size_t(i)])
            fail(what, expected[size_t(i)]);
    }
}

Names splitNames(const uint8_t* data, size_t size)
{
    Names names(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '/' || data[i] == '\0')
            names.emplace_back();
        else
            names.back().push_back(char(data[i]));
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Names names = splitNames(data, size);

    QVector<QString*> shaderNames, cubeTexNames, tex2DNames;
    QSet<QString> taken;
    for (const std::string& name : names) {
        const Catalogue::Entry judged = Catalogue::classifyShaderEntry(name.c_str());
        checkEntry(judged, modelShader(name), name);
        Catalogue::addEntry(judged, taken, {{Catalogue::Kind::ShaderPair, &shaderNames}});
    }
    taken.clear();
    for (const std::string& name : names) {
        const Catalogue::Entry judged = Catalogue::classifyTextureEntry(name.c_str());
        checkEntry(judged, modelTexture(name), name);
        Catalogue::addEntry(judged, taken, {{Catalogue::Kind::CubeMap, &cubeTexNames},
                                            {Catalogue::Kind::Texture2D, &tex2DNames}});
    }

    Names expectedShaders, unusedKind, expectedCubes, expected2D;
    modelPass(names, modelShader, expectedShaders, 'S', unusedKind);
    modelPass(names, modelTexture, expectedCubes, 'C', expected2D);
    compareList(shaderNames, expectedShaders, "shader list");
    compareList(cubeTexNames, expectedCubes, "cube-map list");
    compareList(tex2DNames, expected2D, "2D texture list");

    for (QVector<QString*>* list : {&shaderNames, &cubeTexNames, &tex2DNames})
        qDeleteAll(*list);
    return 0;
}
