#ifndef GLSLPAD_ASSETS_TEXTURES_H
#define GLSLPAD_ASSETS_TEXTURES_H

// The procedural images shipped in textures/: every pixel is a function of its position (2D
// textures) or of its direction from the centre of the cube (cube-map faces).

#include "noise.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <functional>

namespace textures {

struct Colour {
    double r = 0.0, g = 0.0, b = 0.0;
};

// One image as it is stored: file name inside textures/ and the pixels.
struct AssetImage {
    QString fileName;
    QImage image;
};

// The faces in the order the viewer loads them, with their OpenGL targets' major axes.
enum class Face { PositiveZ, NegativeZ, PositiveY, NegativeY, NegativeX, PositiveX };
const char* faceSuffix(Face face); // "_front", "_back", ...

// The direction through the centre of texel (column, row) of a face of the given size, with row 0
// the top row of the image (uploaded first) and the OpenGL cube-map face orientation.
noise::Vec3 faceTexelDirection(Face face, int column, int row, int size);

using Environment = std::function<Colour(noise::Vec3 unitDirection)>;

// The six faces of a cube map, named prefix + suffix + ".png".
QVector<AssetImage> cubeMap(const QString& prefix, const Environment& environment, int size);

QImage crate(int size);
QImage marble(int size);
QImage tiles(int size);

Colour outdoorEnvironment(noise::Vec3 direction); // sky, sun, clouds, hills, fields
Colour studioEnvironment(noise::Vec3 direction);  // dark room, soft boxes, tiled floor

// Everything in textures/, in a fixed order.
QVector<AssetImage> allTextures();

} // namespace textures

#endif
