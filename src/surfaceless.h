#ifndef GLSLPAD_SURFACELESS_H
#define GLSLPAD_SURFACELESS_H

// A GL context with no window and no display at all, from Mesa's surfaceless EGL platform. The
// program draws there through the plain GL entry points, into framebuffers of its own.

#include <QString>

class SurfacelessContext
{
public:
    // Makes the context and makes it current; failure() says why when it could not.
    SurfacelessContext();
    ~SurfacelessContext();
    SurfacelessContext(const SurfacelessContext&) = delete;
    SurfacelessContext& operator=(const SurfacelessContext&) = delete;

    bool isCurrent() const { return current; }
    QString failure() const { return why; }

private:
    bool fail(const char* reason);

    void* display = nullptr; // EGLDisplay
    void* context = nullptr; // EGLContext
    bool current = false;
    QString why;
};

#endif
