// Draws the program's icon, the gold teapot of the viewer on the viewport's grey, from the committed
// teapot mesh: its front-facing triangles turned to a three-quarter view, shaded flat by a white
// light, sorted back to front and written as polygons twice, to an SVG and painted to a PNG.
//
//   glslpad-icon write DIR   writes DIR/glslpad.svg, DIR/glslpad.png and DIR/glslpad-64.png
//   glslpad-icon check DIR   fails unless the files in DIR are what write would make
//
// The check compares the SVG's text and the PNG's decoded pixels: another libpng may encode the
// same pixels differently.

#include "imagecompare.h"
#include "teapottriangles.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const int iconSize = 256;
const int smallIconSize = 64;
// The grey tile: the viewport's clear colour, with rounded corners.
const QColor tileColour = QColor::fromRgbF(0.2, 0.2, 0.2);
const double tileInset = 8.0;
const double tileRadius = 40.0;
const double teapotMargin = 28.0;
// The viewer's teapot material: colour, specular colour and shininess.
const QVector3D gold(0.929524f, 0.796542f, 0.178823f);
const QVector3D goldSpecular(1.0f, 0.980392f, 0.549020f);
const float shininess = 15.0f;
const float ambient = 0.3f;
// A three-quarter view from a little above, the spout to the right.
const float yawDegrees = -28.0f;
const float pitchDegrees = 22.0f;
const QVector3D towardsLight = QVector3D(-0.45f, 0.75f, 0.6f).normalized();
// Each polygon is also outlined in its own colour, so that the antialiased edges of neighbours
// leave no background showing through between them.
const double seamWidth = 0.6;

struct Polygon {
    QPolygonF points;
    QColor colour;
};

QVector3D turned(const QVector3D& v)
{
    const float yaw = float(yawDegrees * M_PI / 180.0);
    const float pitch = float(pitchDegrees * M_PI / 180.0);
    const QVector3D aboutY(std::cos(yaw) * v.x() + std::sin(yaw) * v.z(), v.y(),
                           -std::sin(yaw) * v.x() + std::cos(yaw) * v.z());
    return QVector3D(aboutY.x(), std::cos(pitch) * aboutY.y() - std::sin(pitch) * aboutY.z(),
                     std::sin(pitch) * aboutY.y() + std::cos(pitch) * aboutY.z());
}

QVector3D vertex(int n)
{
    return turned(QVector3D(teapotVertices[3 * n], teapotVertices[3 * n + 1], teapotVertices[3 * n + 2]));
}

QVector3D normal(int n)
{
    return turned(QVector3D(teapotNormals[3 * n], teapotNormals[3 * n + 1], teapotNormals[3 * n + 2]));
}

// Blinn-Phong with the viewer's teapot material, seen along +z of the turned frame.
QColor shade(const QVector3D& unitNormal)
{
    const QVector3D halfway = (towardsLight + QVector3D(0, 0, 1)).normalized();
    const float diffuse = std::max(QVector3D::dotProduct(unitNormal, towardsLight), 0.0f);
    const float specular = diffuse > 0.0f
        ? std::pow(std::max(QVector3D::dotProduct(unitNormal, halfway), 0.0f), shininess) : 0.0f;
    const QVector3D lit = gold * (ambient + (1.0f - ambient) * diffuse) + goldSpecular * specular;
    const auto channel = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return QColor(channel(lit.x()), channel(lit.y()), channel(lit.z()));
}

struct Facing {
    std::array<QVector3D, 3> corners;
    QColor colour;
    float depth;
};

// The triangles that face the viewer, farthest first.
QVector<Facing> facingTriangles()
{
    QVector<Facing> facing;
    for (const auto& t : teapotTriangles()) {
        const std::array<QVector3D, 3> corners{vertex(t[0]), vertex(t[1]), vertex(t[2])};
        const QVector3D face = QVector3D::crossProduct(corners[1] - corners[0], corners[2] - corners[0]);
        if (face.z() <= 1e-9f)
            continue;
        const QVector3D meanNormal = (normal(t[0]) + normal(t[1]) + normal(t[2])).normalized();
        const float depth = (corners[0].z() + corners[1].z() + corners[2].z()) / 3.0f;
        facing.append({corners, shade(meanNormal), depth});
    }
    std::stable_sort(facing.begin(), facing.end(),
                     [](const Facing& a, const Facing& b) { return a.depth < b.depth; });
    return facing;
}

// Coordinates are kept to a tenth of a pixel, so that both files draw exactly the same points.
double tenth(double value)
{
    return std::round(value * 10.0) / 10.0;
}

// The facing triangles in icon pixels: the teapot's outline centred and fitted inside the margin.
QVector<Polygon> iconPolygons()
{
    const QVector<Facing> facing = facingTriangles();
    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    for (const Facing& f : facing) {
        for (const QVector3D& c : f.corners) {
            left = std::min(left, double(c.x()));
            right = std::max(right, double(c.x()));
            bottom = std::min(bottom, double(c.y()));
            top = std::max(top, double(c.y()));
        }
    }
    const double scale = (iconSize - 2.0 * teapotMargin) / std::max(right - left, top - bottom);
    const QPointF centre((left + right) / 2.0, (bottom + top) / 2.0);
    QVector<Polygon> polygons;
    for (const Facing& f : facing) {
        QPolygonF points;
        for (const QVector3D& c : f.corners) {
            points << QPointF(tenth(iconSize / 2.0 + (c.x() - centre.x()) * scale),
                              tenth(iconSize / 2.0 - (c.y() - centre.y()) * scale));
        }
        polygons.append({points, f.colour});
    }
    return polygons;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 6);
}

QByteArray svg(const QVector<Polygon>& polygons)
{
    QByteArray text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text += "<!-- glslpad's teapot; made by tools/icon (glslpad-icon write), do not edit by hand. -->\n";
    text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(iconSize) + "\" height=\""
        + number(iconSize) + "\" viewBox=\"0 0 " + number(iconSize) + " " + number(iconSize) + "\">\n";
    const double tileSide = iconSize - 2.0 * tileInset;
    text += "<rect x=\"" + number(tileInset) + "\" y=\"" + number(tileInset) + "\" width=\"" + number(tileSide)
        + "\" height=\"" + number(tileSide) + "\" rx=\"" + number(tileRadius) + "\" fill=\""
        + tileColour.name().toLatin1() + "\"/>\n";
    text += "<g stroke-width=\"" + number(seamWidth) + "\" stroke-linejoin=\"round\">\n";
    for (const Polygon& polygon : polygons) {
        QByteArray points;
        for (const QPointF& p : polygon.points)
            points += (points.isEmpty() ? "" : " ") + number(p.x()) + "," + number(p.y());
        const QByteArray colour = polygon.colour.name().toLatin1();
        text += "<polygon points=\"" + points + "\" fill=\"" + colour + "\" stroke=\"" + colour + "\"/>\n";
    }
    text += "</g>\n</svg>\n";
    return text;
}

QImage png(const QVector<Polygon>& polygons)
{
    QImage image(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double tileSide = iconSize - 2.0 * tileInset;
    QPainterPath tile;
    tile.addRoundedRect(tileInset, tileInset, tileSide, tileSide, tileRadius, tileRadius);
    painter.fillPath(tile, tileColour);
    for (const Polygon& polygon : polygons) {
        painter.setPen(QPen(polygon.colour, seamWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(polygon.colour);
        painter.drawPolygon(polygon.points);
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct IconFile {
    QString name;
    QByteArray bytes;
};

QVector<IconFile> iconFiles()
{
    const QVector<Polygon> polygons = iconPolygons();
    const QImage picture = png(polygons);
    // The small one is what the program gives the window system while it starts.
    const QImage small = picture.scaled(smallIconSize, smallIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {{"glslpad.svg", svg(polygons)}, {"glslpad.png", encodePng(picture)}, {"glslpad-64.png", encodePng(small)}};
}

int writeAll(const QDir& dir)
{
    for (const IconFile& icon : iconFiles()) {
        QFile file(dir.filePath(icon.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(icon.bytes) != icon.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return EXIT_FAILURE;
        }
        std::printf("wrote %s (%d bytes)\n", qPrintable(file.fileName()), int(icon.bytes.size()));
    }
    return EXIT_SUCCESS;
}

// A PNG may differ in its bytes, not in its pixels beyond a rounding step of the painter.
bool samePixels(const QByteArray& committed, const QByteArray& fresh)
{
    const QImage stored = QImage::fromData(committed, "PNG").convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QImage::fromData(fresh, "PNG").convertToFormat(QImage::Format_ARGB32);
    if (stored.size() != expected.size())
        return false;
    const int difference = largestChannelDifference(stored, expected);
    std::printf("largest channel difference %d\n", difference);
    return difference <= 2;
}

int checkAll(const QDir& dir)
{
    int failures = 0;
    for (const IconFile& icon : iconFiles()) {
        QFile file(dir.filePath(icon.name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("MISSING %s\n", qPrintable(icon.name));
            ++failures;
            continue;
        }
        const QByteArray committed = file.readAll();
        const bool same = committed == icon.bytes
            || (icon.name.endsWith(".png") && samePixels(committed, icon.bytes));
        std::printf("%s %s\n", same ? "current" : "DIFFERENT", qPrintable(icon.name));
        if (!same)
            ++failures;
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc == 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode != "write" && mode != "check") {
        std::fprintf(stderr, "usage: %s write|check DIR\n", argv[0]);
        return EXIT_FAILURE;
    }
    const QDir dir(QFile::decodeName(argv[2]));
    return mode == "write" ? writeAll(dir) : checkAll(dir);
}
