#ifndef GLSLPAD_TEAPOTTRIANGLES_H
#define GLSLPAD_TEAPOTTRIANGLES_H

// The triangles that the committed teapot mesh's runs draw, in the vertex order the GL uses for
// face orientation: counter-clockwise seen from outside. A triangle may repeat an index; callers
// that need an area skip it.

#include "teapot.h"

#include <QVector>

#include <array>

inline QVector<std::array<int, 3>> teapotTriangles()
{
    QVector<std::array<int, 3>> triangles;
    int first = 0;
    for (int r = 0; r < teapotRunCount; ++r) {
        const TeapotRun& run = teapotRuns[r];
        const unsigned short* index = teapotIndices + first;
        if (run.mode == GL_TRIANGLES) {
            for (int k = 0; k + 2 < run.count; k += 3)
                triangles.append({index[k], index[k + 1], index[k + 2]});
        } else {
            // Every second triangle of a strip is turned the other way.
            for (int k = 0; k + 2 < run.count; ++k) {
                if (k % 2 == 0)
                    triangles.append({index[k], index[k + 1], index[k + 2]});
                else
                    triangles.append({index[k + 1], index[k], index[k + 2]});
            }
        }
        first += run.count;
    }
    return triangles;
}

#endif
