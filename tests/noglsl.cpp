// Preloaded (LD_PRELOAD) into a test's child process, this library makes the GL report OpenGL 1.5
// without the shader extensions, whatever the driver can do: glGetString gives version "1.5 ..."
// with the vendor's text kept, an extension list without the GLSL names and no shading language
// version. Mesa's own MESA_GL_VERSION_OVERRIDE and MESA_EXTENSION_OVERRIDE do all of that on
// Mesa 22, but Mesa 25 can no longer take GL_ARB_shader_objects and GL_ARB_shading_language_100 out
// of the list.
//
// The toolkit asks for glGetString both by its symbol and through glXGetProcAddress, so both are
// answered here. Everything else goes to the real GL unchanged.
#include <GL/gl.h>
#include <GL/glx.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace {

using GetString = const GLubyte* (*)(GLenum);
using GetProcAddress = __GLXextFuncPtr (*)(const GLubyte*);

const char* const hiddenExtensions[] = {"GL_ARB_shader_objects", "GL_ARB_vertex_shader",
                                        "GL_ARB_fragment_shader", "GL_ARB_shading_language_100"};

template <typename Function> Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isHidden(const std::string& extension)
{
    for (const char* hidden : hiddenExtensions) {
        if (extension == hidden)
            return true;
    }
    return false;
}

std::string withoutHiddenExtensions(const char* list)
{
    std::istringstream names(list);
    std::string name;
    std::string kept;
    while (names >> name) {
        if (!isHidden(name))
            kept += (kept.empty() ? "" : " ") + name;
    }
    return kept;
}

// "4.5 (Compatibility Profile) Mesa 25.0.7" becomes "1.5 (Compatibility Profile) Mesa 25.0.7".
std::string asVersion15(const char* version)
{
    const char* vendorText = std::strchr(version, ' ');
    return std::string("1.5") + (vendorText ? vendorText : "");
}

// The strings stay valid for the life of the process, as the GL's own do; one per distinct answer.
const GLubyte* kept(const std::string& text)
{
    static std::map<std::string, std::string> strings;
    const std::string& stored = strings.emplace(text, text).first->second;
    return reinterpret_cast<const GLubyte*>(stored.c_str());
}

} // namespace

extern "C" {

const GLubyte* glGetString(GLenum name)
{
    static const GetString real = realFunction<GetString>("glGetString");
    if (name == GL_SHADING_LANGUAGE_VERSION)
        return nullptr;
    const GLubyte* answer = real(name);
    if (answer == nullptr)
        return answer;
    const char* text = reinterpret_cast<const char*>(answer);
    if (name == GL_VERSION)
        return kept(asVersion15(text));
    if (name == GL_EXTENSIONS)
        return kept(withoutHiddenExtensions(text));
    return answer;
}

static __GLXextFuncPtr answeredHere(const GLubyte* name)
{
    if (std::strcmp(reinterpret_cast<const char*>(name), "glGetString") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&glGetString);
    return nullptr;
}

__GLXextFuncPtr glXGetProcAddress(const GLubyte* name)
{
    static const GetProcAddress real = realFunction<GetProcAddress>("glXGetProcAddress");
    const __GLXextFuncPtr here = answeredHere(name);
    return here ? here : real(name);
}

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name)
{
    static const GetProcAddress real = realFunction<GetProcAddress>("glXGetProcAddressARB");
    const __GLXextFuncPtr here = answeredHere(name);
    return here ? here : real(name);
}

} // extern "C"
