/*
 * Makes a desktop OpenGL context current on the calling thread with no window or drawing surface,
 * through EGL's surfaceless platform. The EGL calls go through one table of function pointers,
 * filled at run time on first use. The constructor takes the steps in the order EGL needs and
 * stops at the first that fails, keeping the reason as text. The destructor undoes whatever was
 * recorded by then, so a half-made context is taken down by the same code.
 */
#include "surfaceless.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <QByteArray>
#include <QList>

#include <dlfcn.h>

namespace {
// Compares whole names: looking for "EGL_A" in "EGL_A_b EGL_C" finds nothing, where a substring
// search would. A null list, eglQueryString's answer on failure, holds no names.
bool listHas(const char* list, const char* name)
{
    return list && QByteArray(list).split(' ').contains(QByteArray(name));
}

// EGL serves the commands alone: the library is loaded by the first context made, not with the
// program, so that the window's start-up does not load and relocate it.
struct Egl {
    // decltype only takes the type from the header, so the program needs no link to the library.
    decltype(&eglQueryString) queryString = nullptr;
    decltype(&eglGetProcAddress) getProcAddress = nullptr;
    decltype(&eglInitialize) initialize = nullptr;
    decltype(&eglBindAPI) bindAPI = nullptr;
    decltype(&eglChooseConfig) chooseConfig = nullptr;
    decltype(&eglCreateContext) createContext = nullptr;
    decltype(&eglMakeCurrent) makeCurrent = nullptr;
    decltype(&eglDestroyContext) destroyContext = nullptr;
    decltype(&eglTerminate) terminate = nullptr;
    decltype(&eglReleaseThread) releaseThread = nullptr;

    bool isValid() const
    {
        return queryString && getProcAddress && initialize && bindAPI && chooseConfig && createContext
            && makeCurrent && destroyContext && terminate && releaseThread;
    }
};

// A name the library lacks leaves a null pointer, which isValid() then finds.
template<typename Function>
void resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

// Null when the system has no EGL library, or one without these entry points.
const Egl* egl()
{
    // Runs once, and a failure is remembered too: later calls do not try the library again.
    static const Egl* const loaded = [] {
        static Egl calls;
        void* library = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return static_cast<const Egl*>(nullptr);
        resolve(library, "eglQueryString", calls.queryString);
        resolve(library, "eglGetProcAddress", calls.getProcAddress);
        resolve(library, "eglInitialize", calls.initialize);
        resolve(library, "eglBindAPI", calls.bindAPI);
        resolve(library, "eglChooseConfig", calls.chooseConfig);
        resolve(library, "eglCreateContext", calls.createContext);
        resolve(library, "eglMakeCurrent", calls.makeCurrent);
        resolve(library, "eglDestroyContext", calls.destroyContext);
        resolve(library, "eglTerminate", calls.terminate);
        resolve(library, "eglReleaseThread", calls.releaseThread);
        return calls.isValid() ? static_cast<const Egl*>(&calls) : nullptr;
    }();
    return loaded;
}
} // namespace

SurfacelessContext::SurfacelessContext()
{
    const Egl* calls = egl();
    if (!calls) {
        fail("the system has no EGL library (libEGL.so.1)");
        return;
    }
    // The client extensions, asked of no display: EGL_NO_DISPLAY gives them where EGL 1.5 or
    // EGL_EXT_client_extensions is there.
    const char* clientExtensions = calls->queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!listHas(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        fail("EGL has no surfaceless platform");
        return;
    }
    // eglGetProcAddress may return a pointer even for an unsupported function, so the extension
    // check above has to come first.
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(calls->getProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        fail("EGL cannot open a platform display");
        return;
    }
    EGLDisplay eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (eglDisplay == EGL_NO_DISPLAY || !calls->initialize(eglDisplay, nullptr, nullptr)) {
        fail("EGL's surfaceless display does not start");
        return;
    }
    // Stored only once initialized: a non-null display tells the destructor that there is
    // something to terminate.
    display = eglDisplay;
    // eglCreateContext makes a context for the API bound to this thread, which is OpenGL ES by
    // default.
    if (!calls->bindAPI(EGL_OPENGL_API)) {
        fail("EGL offers no desktop OpenGL");
        return;
    }
    // Without a surface type EGL would look for configurations that can draw to windows.
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // The call also succeeds when nothing matches, hence the test of the count.
    if (!calls->chooseConfig(eglDisplay, wanted, &config, 1, &configs) || configs < 1) {
        fail("EGL has no configuration for desktop OpenGL");
        return;
    }
    // No version asked: Mesa then gives its compatibility profile, with the fixed-function calls.
    EGLContext eglContext = calls->createContext(eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (eglContext == EGL_NO_CONTEXT) {
        fail("EGL makes no OpenGL context");
        return;
    }
    // Stored before it is made current, so that the destructor destroys it if that step fails.
    context = eglContext;
    if (!calls->makeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
        fail("EGL cannot make a context current without a surface");
        return;
    }
    current = true;
}

SurfacelessContext::~SurfacelessContext()
{
    if (!display)
        return;
    const Egl* calls = egl();
    // Released first, as EGL puts off destroying a context while it is current.
    calls->makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context)
        calls->destroyContext(display, context);
    calls->terminate(display);
    calls->releaseThread();
}

bool SurfacelessContext::fail(const char* reason)
{
    why = QString::fromLatin1(reason);
    return false;
}
