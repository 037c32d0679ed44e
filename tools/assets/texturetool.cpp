// Writes the procedural textures, or checks that the committed ones are what the generator makes.
//
//   glslpad-textures write DIR   paints every image and stores it in DIR
//   glslpad-textures check DIR   paints every image again and compares it with the file in DIR
//
// The check compares decoded pixels, not bytes: another libpng or libjpeg may encode the same
// pixels differently, and another libm may round a colour channel the other way.

#include "imagecompare.h"
#include "textures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const int jpegQuality = 92;

// Largest difference a channel may show: rounding for PNG, the codec's own spread for JPEG.
int tolerance(const QString& fileName)
{
    return fileName.endsWith(".jpg") ? 4 : 2;
}

QByteArray encode(const textures::AssetImage& asset)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QFileInfo(asset.fileName).suffix().toLatin1());
    if (asset.fileName.endsWith(".jpg"))
        writer.setQuality(jpegQuality);
    if (!writer.write(asset.image))
        return QByteArray();
    return bytes;
}

QImage decode(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read().convertToFormat(QImage::Format_RGB32);
}

int writeAll(const QDir& dir)
{
    int failures = 0;
    for (const textures::AssetImage& asset : textures::allTextures()) {
        const QByteArray bytes = encode(asset);
        QFile file(dir.filePath(asset.fileName));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            ++failures;
            continue;
        }
        std::printf("wrote %s (%d bytes)\n", qPrintable(asset.fileName), int(bytes.size()));
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

int checkAll(const QDir& dir)
{
    int failures = 0;
    for (const textures::AssetImage& asset : textures::allTextures()) {
        QFile file(dir.filePath(asset.fileName));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("MISSING %s\n", qPrintable(asset.fileName));
            ++failures;
            continue;
        }
        const QByteArray committed = file.readAll();
        const QByteArray fresh = encode(asset);
        if (committed == fresh) {
            std::printf("same bytes  %s\n", qPrintable(asset.fileName));
            continue;
        }
        const QImage stored = decode(committed);
        const QImage expected = decode(fresh);
        if (stored.size() != expected.size()) {
            std::printf("DIFFERENT SIZE %s\n", qPrintable(asset.fileName));
            ++failures;
            continue;
        }
        const int difference = largestChannelDifference(stored, expected);
        const bool close = difference <= tolerance(asset.fileName);
        std::printf("%s %s (largest channel difference %d)\n", close ? "same pixels" : "DIFFERENT",
                    qPrintable(asset.fileName), difference);
        if (!close)
            ++failures;
    }
    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    // The image plugins (JPEG among them) are found through the application object.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 || (arguments[1] != "write" && arguments[1] != "check")) {
        std::fprintf(stderr, "usage: %s write|check DIR\n", argv[0]);
        return EXIT_FAILURE;
    }
    const QDir dir(arguments[2]);
    if (arguments[1] == "write") {
        if (!QDir().mkpath(dir.path())) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(dir.path()));
            return EXIT_FAILURE;
        }
        return writeAll(dir);
    }
    return checkAll(dir);
}
