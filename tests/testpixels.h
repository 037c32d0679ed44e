#ifndef GLSLPAD_TESTPIXELS_H
#define GLSLPAD_TESTPIXELS_H

// Pixels of frames read back from a viewport, and texture levels as the GL holds them.

#include "glwidget.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdlib>

namespace testsupport {

inline bool closeTo(QRgb actual, QRgb expected, int tolerance = 3)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
        && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

inline QRgb centreOf(const QImage& frame)
{
    return frame.pixel(frame.width() / 2, frame.height() / 2);
}

inline int pixelsCloseTo(const QImage& frame, QRgb colour, int tolerance = 3)
{
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            count += closeTo(frame.pixel(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

inline QString colourName(QRgb pixel)
{
    return QColor(pixel).name();
}

// Draws a frame now and reads it back. Mesa's software back end keeps the back buffer across the
// swap, which is where the frame is read.
inline QImage redrawnFrame(GLWidget* viewport)
{
    viewport->updateGL();
    return viewport->grabFrameBuffer();
}

inline QRgb centrePixel(GLWidget* viewport)
{
    return centreOf(redrawnFrame(viewport));
}

// The part of a viewport's frame that the help hint covers, at its bottom left.
inline QRect hintArea(const QImage& frame)
{
    return QRect(0, frame.height() - 40, 260, 40);
}

// How many pixels outside the hint differ by more than the tolerance between a picture and a
// viewport's frame of one size.
inline int pixelsDifferingOutsideHint(const QImage& picture, const QImage& frame)
{
    const QRect hint = hintArea(frame);
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (!hint.contains(x, y) && !closeTo(picture.pixel(x, y), frame.pixel(x, y)))
                ++count;
        }
    }
    return count;
}

// The six faces of a cube map: file suffix and the target the face is loaded to.
struct CubeFace {
    const char* suffix;
    GLenum target;
};
const CubeFace cubeFaces[] = {
    {"_front", GL_TEXTURE_CUBE_MAP_POSITIVE_Z}, {"_back", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
    {"_up", GL_TEXTURE_CUBE_MAP_POSITIVE_Y},    {"_down", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y},
    {"_left", GL_TEXTURE_CUBE_MAP_NEGATIVE_X},  {"_right", GL_TEXTURE_CUBE_MAP_POSITIVE_X},
};

// Level 0 of a texture as the GL holds it, null when it is empty: row 0 is the texture's first row.
// The viewport's context must be current.
inline QImage textureLevel(GLenum binding, GLenum target, GLuint name)
{
    glBindTexture(binding, name);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    if (width == 0 || height == 0)
        return QImage();
    QImage level(width, height, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.bits());
    return level;
}

// The viewport keeps the 2D texture on unit 1 and the cube map on unit 0.
inline QImage texture2DLevel(GLWidget* viewport)
{
    glActiveTexture(GL_TEXTURE1);
    return textureLevel(GL_TEXTURE_2D, GL_TEXTURE_2D, viewport->texture2D);
}

inline QImage cubeFaceLevel(GLWidget* viewport, GLenum target)
{
    glActiveTexture(GL_TEXTURE0);
    return textureLevel(GL_TEXTURE_CUBE_MAP, target, viewport->cubeTexture);
}

} // namespace testsupport

#endif
