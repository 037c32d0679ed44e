#include "surfaceless.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <QByteArray>
#include <QList>

namespace {
bool listHas(const char* list, const char* name)
{
    return list && QByteArray(list).split(' ').contains(QByteArray(name));
}
} // namespace

SurfacelessContext::SurfacelessContext()
{
    // The client extensions, asked of no display: EGL_NO_DISPLAY gives them where EGL 1.5 or
    // EGL_EXT_client_extensions is there.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!listHas(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        fail("EGL has no surfaceless platform");
        return;
    }
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        fail("EGL cannot open a platform display");
        return;
    }
    EGLDisplay eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (eglDisplay == EGL_NO_DISPLAY || !eglInitialize(eglDisplay, nullptr, nullptr)) {
        fail("EGL's surfaceless display does not start");
        return;
    }
    display = eglDisplay;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail("EGL offers no desktop OpenGL");
        return;
    }
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(eglDisplay, wanted, &config, 1, &configs) || configs < 1) {
        fail("EGL has no configuration for desktop OpenGL");
        return;
    }
    // No version asked: Mesa then gives its compatibility profile, with the fixed-function calls.
    EGLContext eglContext = eglCreateContext(eglDisplay, config, EGL_NO_CONTEXT, nullptr);
    if (eglContext == EGL_NO_CONTEXT) {
        fail("EGL makes no OpenGL context");
        return;
    }
    context = eglContext;
    if (!eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext)) {
        fail("EGL cannot make a context current without a surface");
        return;
    }
    current = true;
}

SurfacelessContext::~SurfacelessContext()
{
    if (!display)
        return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context)
        eglDestroyContext(display, context);
    eglTerminate(display);
    eglReleaseThread();
}

bool SurfacelessContext::fail(const char* reason)
{
    why = QString::fromLatin1(reason);
    return false;
}
