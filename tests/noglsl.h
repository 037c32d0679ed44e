#ifndef GLSLPAD_NOGLSL_H
#define GLSLPAD_NOGLSL_H

#include <QByteArray>
#include <QProcessEnvironment>

// The environment of a child process whose GL reports OpenGL 1.5 without GLSL. Mesa's override
// variables make the context itself 1.5 and take out what they can of the shader extensions; the
// preloaded library noglsl.cpp hides what is left (Mesa 25 keeps two of them). Preloads already in
// the environment, such as the sanitizer run's driver, stay first.
inline QProcessEnvironment withoutGlsl(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    environment.insert("MESA_GL_VERSION_OVERRIDE", "1.5");
    environment.insert("MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_objects -GL_ARB_vertex_shader "
                                                  "-GL_ARB_fragment_shader -GL_ARB_shading_language_100");
    const QString preload = environment.value("LD_PRELOAD");
    environment.insert("LD_PRELOAD", (preload.isEmpty() ? "" : preload + ":") + GLSLPAD_NOGLSL_LIBRARY);
    return environment;
}

#endif
