#ifndef GLSLPAD_MODULES_H
#define GLSLPAD_MODULES_H

#include <QString>

// Parts of the program that bring large libraries with them (the model reader and its Assimp, the
// editor's colouring and its KSyntaxHighlighting) are built as modules of their own, loaded the
// first time they are needed rather than with the program: a start-up that draws the cube maps,
// relocates and touches none of them.
//
// A module is found by its file name in the module folder of the program's build tree, or of its
// installation (lib/glslpad).
namespace Modules {

// The module's entry point `symbol`, loading the module on first use; null, with the reason in
// `why`, when the module or its entry point cannot be found. A loaded module stays loaded.
void* entry(const char* fileName, const char* symbol, QString* why);

// The interface a module's entry point returns. `Interface` names its module (`fileName`), the
// entry point (`entryName`) and the version this build expects (`currentVersion`); a module whose
// interface has another `version` is of another build and is refused.
template<typename Interface>
const Interface* load(QString* why)
{
    using Entry = const Interface* (*)();
    const auto entryPoint = reinterpret_cast<Entry>(entry(Interface::fileName, Interface::entryName, why));
    const Interface* loaded = entryPoint ? entryPoint() : nullptr;
    if (loaded && loaded->version != Interface::currentVersion) {
        if (why)
            *why = QString::fromLatin1(Interface::fileName) + " is of another build";
        return nullptr;
    }
    return loaded;
}

} // namespace Modules

#endif
