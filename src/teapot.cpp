#include "teapot.h"

#include <cstdint>

namespace {
void setTeapotMaterial()
{
    const GLfloat specular[] = {1.0f, 0.980392f, 0.549020f, 1.0f};
    const GLfloat colour[] = {0.929524f, 0.796542f, 0.178823f};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 15.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glColor3fv(colour);
}

void enableTeapotArrays(bool setPointers)
{
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (setPointers) {
        glNormalPointer(GL_FLOAT, 0, teapotNormals);
        glVertexPointer(3, GL_FLOAT, 0, teapotVertices);
    }
}

void disableTeapotArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Issues the runs from the client index array, or from a bound element buffer by byte offset.
void drawTeapotRuns(bool fromElementBuffer)
{
    int first = 0;
    for (int run = 0; run < teapotRunCount; ++run) {
        const TeapotRun& r = teapotRuns[run];
        const void* indices = fromElementBuffer
            ? reinterpret_cast<const void*>(uintptr_t(first) * sizeof(unsigned short)) // buffer offset
            : static_cast<const void*>(teapotIndices + first);
        glDrawElements(r.mode, r.count, GL_UNSIGNED_SHORT, indices);
        first += r.count;
    }
}
} // namespace

void drawTeapot()
{
    setTeapotMaterial();
    enableTeapotArrays(true);
    drawTeapotRuns(false);
    disableTeapotArrays();
}

GLuint createTeapotDL()
{
    const GLuint list = glGenLists(1);
    if (list == 0)
        return 0;
    // Client-array state is not recorded in a display list: it is set before the list opens.
    enableTeapotArrays(true);
    glNewList(list, GL_COMPILE);
    setTeapotMaterial();
    drawTeapotRuns(false);
    glEndList();
    disableTeapotArrays();
    return list;
}

void drawTeapotVBO()
{
    setTeapotMaterial();
    enableTeapotArrays(false);
    drawTeapotRuns(true);
    disableTeapotArrays();
}
