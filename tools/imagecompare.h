#ifndef GLSLPAD_TOOLS_IMAGECOMPARE_H
#define GLSLPAD_TOOLS_IMAGECOMPARE_H

// For the checks that committed images are what a generator makes. They compare decoded pixels,
// not bytes: another libpng or libjpeg may encode the same pixels differently.

#include <QImage>

#include <algorithm>
#include <cstdlib>

// The largest difference of any channel, alpha included, between two images of one size.
inline int largestChannelDifference(const QImage& first, const QImage& second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(la[x]) - qRed(lb[x])),
                                std::abs(qGreen(la[x]) - qGreen(lb[x])), std::abs(qBlue(la[x]) - qBlue(lb[x])),
                                std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
        }
    }
    return largest;
}

#endif
