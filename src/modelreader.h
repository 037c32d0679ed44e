#ifndef GLSLPAD_MODELREADER_H
#define GLSLPAD_MODELREADER_H

// What the program and its model reader module (modelreader.cpp, the only code that sees Assimp)
// tell each other. Both are built from this header in one build; `version` guards against a
// module of another build found on the library path.

#include "allocationbudget.h"
#include "model.h"

class QFile;

struct ModelReadRequest {
    // Opens a file the importer names (the model, or a file beside it) by the asset rules.
    bool (*openAsset)(QFile& file, const char* path);
    // The calling thread's allocation budget, set by the caller around the read: the reader looks
    // at whether an allocation went past it.
    const AllocationBudget* budget;
    const ModelFiles::Progress* progress; // may hold no function
};

struct ModelReader {
    static constexpr const char* fileName = "glslpad_modelreader.so";
    static constexpr const char* entryName = "glslpad_model_reader";
    static constexpr int currentVersion = 1;
    int version;
    // The file name patterns the importer takes, as Assimp lists them: "*.3ds;*.obj;...".
    const char* (*suffixPatterns)();
    ModelLoad (*readFile)(const char* path, const ModelReadRequest& request);
    ModelLoad (*readMemory)(const void* bytes, std::size_t size, const char* suffix,
                            const ModelReadRequest& request);
};

// The module's one exported function, ModelReader::entryName.
extern "C" const ModelReader* glslpad_model_reader();

#endif
