#include "modules.h"

#include <QByteArray>

#include <climits>
#include <cstdlib>

#include <dlfcn.h>

namespace {

QByteArray realPath(const char* path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? QByteArray(resolved) : QByteArray();
}

// A program of the build tree (the program, its tests, its benchmark) loads the tree's modules;
// any other copy, installed or unpacked from the package, those of its own installation. So an
// installed program never loads code from a build tree, whatever exists there.
QByteArray moduleFolder()
{
    const QByteArray program = realPath("/proc/self/exe");
    const QByteArray buildTree = realPath(GLSLPAD_BUILD_TREE);
    if (!buildTree.isEmpty() && program.startsWith(buildTree + '/'))
        return GLSLPAD_BUILD_MODULES;
    return program.left(program.lastIndexOf('/') + 1) + GLSLPAD_INSTALLED_MODULES;
}

} // namespace

namespace Modules {

void* entry(const char* fileName, const char* symbol, QString* why)
{
    static const QByteArray folder = moduleFolder();
    const QByteArray path = folder + '/' + fileName;
    // Loading again a module that is loaded only counts a reference up, so the loader needs no
    // cache of its own and may be called from any thread.
    void* module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (why)
            *why = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    void* found = ::dlsym(module, symbol);
    if (!found && why)
        *why = QString::fromLocal8Bit(path) + " has no " + QString::fromLatin1(symbol);
    return found;
}

} // namespace Modules
