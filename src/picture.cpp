/*
 * Maps built-in objects to names and back, proposes file names for pictures, and writes a picture
 * to disk. The suffix test in fileName and the format choice in formatOf both ignore case, so a
 * name that fileName returns is encoded as its suffix says.
 */
#include "picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>

namespace Picture {

namespace {
// In object index order: 0 teapot, 1 cube, 2 sphere.
const QStringList objectNames = {QStringLiteral("teapot"), QStringLiteral("cube"), QStringLiteral("sphere")};

// The writer's format for a picture's suffix: JPEG for .jpg and .jpeg, PNG for anything else.
QByteArray formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "jpg" || suffix == "jpeg" ? QByteArray("jpeg") : QByteArray("png");
}
} // namespace

QString objectName(int objectIndex)
{
    return objectNames.value(objectIndex);
}

int objectIndex(const QString& name)
{
    return objectNames.indexOf(name);
}

QString defaultFileName(const QString& pair, const QString& object)
{
    // The directory and only the last suffix go: pair "glass" with "models/duck.v2.obj" gives
    // "glass-duck.v2.png".
    return pair + '-' + QFileInfo(object).completeBaseName() + ".png";
}

QString fileName(const QString& chosen)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    const bool known = suffix == "png" || suffix == "jpg" || suffix == "jpeg";
    return known ? chosen : chosen + ".png";
}

Catalogue::SaveResult save(const QImage& picture, const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatOf(path));
    // Encoding into memory first means a failure here leaves the file at the path untouched; a
    // null picture is never handed to the writer.
    if (picture.isNull() || !writer.write(picture))
        return {false, picture.isNull() ? QStringLiteral("no frame could be drawn") : writer.errorString()};
    return Catalogue::saveFileAtomically(QFile::encodeName(path), bytes);
}

} // namespace Picture
