// Placeholder until the generated mesh lands.
#include "glwidget.h"
const float teapotVertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const float teapotNormals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
const unsigned short teapotIndices[] = {0, 1, 2};
// Counts vertices, not floats: nine floats at three per vertex give 3, so valid indices are 0 to
// 2.
const int teapotVertexCount = 3;
const int teapotIndexCount = 3;
const TeapotRun teapotRuns[] = {{GL_TRIANGLES, 3}};
const int teapotRunCount = 1;
