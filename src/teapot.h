#ifndef GLSLPAD_TEAPOT_H
#define GLSLPAD_TEAPOT_H

// The teapot: statically initialised mesh data made by tools/teapot/teapotgen from the Bezier
// patches, and the three ways of drawing it. Nothing here knows a widget.

#include <qopengl.h>

struct TeapotRun {
    GLenum mode;  // GL_TRIANGLE_STRIP or GL_TRIANGLES
    int count;    // indices used by this run; each run starts where the previous one ended
};
extern const float teapotVertices[];
extern const float teapotNormals[];
extern const unsigned short teapotIndices[];
extern const int teapotVertexCount;
extern const int teapotIndexCount;
extern const TeapotRun teapotRuns[];
extern const int teapotRunCount;

void drawTeapot();
GLuint createTeapotDL();
void drawTeapotVBO();

#endif
