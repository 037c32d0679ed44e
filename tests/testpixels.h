#ifndef GLSLPAD_TESTPIXELS_H
#define GLSLPAD_TESTPIXELS_H

// Pixels of frames read back from a viewport.

#include "glwidget.h"

#include <QColor>
#include <QImage>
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

} // namespace testsupport

#endif
