#ifndef GLSLPAD_PICTURE_H
#define GLSLPAD_PICTURE_H

// Pictures of frames as files: their names and formats, and writing them whole or not at all.

#include "assets.h"

#include <QImage>
#include <QString>

namespace Picture {

// "cube", "sphere" or "teapot" for a built-in object's index, else an empty text.
QString objectName(int objectIndex);
// The index of a built-in object's name, -1 for another name.
int objectIndex(const QString& name);

// The name a picture of a scene is first offered under: PAIR-OBJECT.png, the object by its name
// without a suffix (a model's file suffix goes).
QString defaultFileName(const QString& pair, const QString& object);
// The file a picture chosen under `chosen` goes to: the name itself when its suffix is one of a
// format pictures are written in (.png, .jpg or .jpeg, in any case), else with ".png" added.
QString fileName(const QString& chosen);

// Encodes the picture in the format its file's suffix names and writes it atomically.
Catalogue::SaveResult save(const QImage& picture, const QString& path);

} // namespace Picture

#endif
