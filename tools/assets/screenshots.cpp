// Renders the pictures in docs/: the start-up scene, the editor, every shipped shader pair on each
// of the three objects, and the shipped textures. Needs an X server with OpenGL (xvfb-run will do):
//
//   glslpad-screenshots SOURCE_DIR OUTPUT_DIR
//
// The program's own Window and GLWidget draw the frames, with the assets of SOURCE_DIR, the clock
// held still so that every run paints the same pictures.

#include "glwidget.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QSize viewSize(640, 480);
const QSize tileSize(320, 240);
const int galleryColumns = 3;
const float stillTime = 3.0f;

struct ObjectShot {
    int objectIndex;
    const char* name;
    double camDistance; // the sphere is small: the camera is wheeled in, as a user would
};
const ObjectShot objects[] = {{1, "cube", 20.0}, {2, "sphere", 4.0}, {0, "teapot", 10.0}};

void waitForEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

QImage frame(GLWidget* view)
{
    view->updateGL();
    return view->grabFrameBuffer();
}

bool save(const QImage& image, const QDir& output, const QString& fileName)
{
    const QString path = output.filePath(fileName);
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s\n", qPrintable(path));
    return true;
}

// The shader pairs in the gallery's order: the start-up pair first, the others by name.
QVector<QString*> galleryOrder(const QVector<QString*>& names)
{
    QVector<QString*> ordered = names;
    std::sort(ordered.begin(), ordered.end(), [](const QString* a, const QString* b) {
        if ((*a == "phong") != (*b == "phong"))
            return *a == "phong";
        return *a < *b;
    });
    return ordered;
}

QImage gallery(Window& window, const ObjectShot& object)
{
    const QVector<QString*> pairs = galleryOrder(window.shaderNames);
    const int rows = (pairs.size() + galleryColumns - 1) / galleryColumns;
    QImage sheet(tileSize.width() * galleryColumns, tileSize.height() * rows, QImage::Format_RGB32);
    sheet.fill(QColor(51, 51, 51));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);

    GLWidget* view = window.glWidget;
    view->objectIndex = object.objectIndex;
    view->camDistance = object.camDistance;
    for (int i = 0; i < pairs.size(); ++i) {
        window.changeShader(pairs[i]);
        // Scaled down from the full view: smoother edges than drawing the tile size itself.
        const QImage tile = frame(view).scaled(tileSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QPoint corner((i % galleryColumns) * tileSize.width(),
                            (i / galleryColumns) * tileSize.height());
        painter.drawImage(corner, tile);
        painter.setPen(Qt::white);
        painter.drawText(QRect(corner + QPoint(10, 8), QSize(tileSize.width() - 20, 24)),
                         Qt::AlignLeft | Qt::AlignTop, *pairs[i]);
    }
    return sheet;
}

// The whole window with the shader edition area open on the vertex stage of the start-up pair.
QImage editorShot(Window& window)
{
    window.glWidget->setMinimumSize(0, 0);
    window.glWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.resize(1200, 680);
    window.toggleShaderEdition();
    window.editVertexShader();
    waitForEvents();
    QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The viewport is drawn by OpenGL, which a widget grab does not see: paint its frame in.
    const QImage view = frame(window.glWidget);
    QPainter painter(&shot);
    painter.drawImage(window.glWidget->mapTo(&window, QPoint(0, 0)), view);
    return shot;
}

// A cube map unfolded into a cross, faces as stored: -X, +Z, +X and -Z in a row, +Y above +Z and
// -Y below it, so that every edge on the sheet meets the edge it meets on the cube.
QImage unfoldedCubeMap(const QString& prefix, int faceSize)
{
    struct Place {
        const char* suffix;
        int column, row;
    };
    const Place places[] = {{"_left", 0, 1}, {"_front", 1, 1}, {"_right", 2, 1},
                            {"_back", 3, 1}, {"_up", 1, 0},    {"_down", 1, 2}};
    QImage cross(4 * faceSize, 3 * faceSize, QImage::Format_RGB32);
    cross.fill(QColor(51, 51, 51));
    QPainter painter(&cross);
    for (const Place& place : places) {
        const QImage face("textures/" + prefix + place.suffix + ".png");
        painter.drawImage(QRect(place.column * faceSize, place.row * faceSize, faceSize, faceSize), face);
    }
    return cross;
}

// The shipped textures: the 2D images in a row, the cube maps unfolded below.
QImage textureSheet(const Window& window)
{
    const int imageSize = 192, faceSize = 96, gap = 16, label = 28;
    const int width = std::max(int(window.tex2DNames.size()) * (imageSize + gap),
                               int(window.cubeTexNames.size()) * (4 * faceSize + gap)) + gap;
    const int height = 2 * label + imageSize + 3 * faceSize + 3 * gap;
    QImage sheet(width, height, QImage::Format_RGB32);
    sheet.fill(QColor(51, 51, 51));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font;
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);

    auto labelled = [&](const QPoint& corner, const QString& name, const QImage& image) {
        painter.drawText(QRect(corner, QSize(image.width(), label)), Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.drawImage(corner + QPoint(0, label), image);
    };
    QVector<QString*> textures2D = window.tex2DNames, cubeMaps = window.cubeTexNames;
    auto byName = [](const QString* a, const QString* b) { return *a < *b; };
    std::sort(textures2D.begin(), textures2D.end(), byName);
    std::sort(cubeMaps.begin(), cubeMaps.end(), byName);
    for (int i = 0; i < textures2D.size(); ++i) {
        // Suffix-less, as the viewer loads it: the image reader finds the .png or .jpg file.
        const QImage image = QImage("textures/" + *textures2D[i])
                                 .scaled(imageSize, imageSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        labelled(QPoint(gap + i * (imageSize + gap), gap), *textures2D[i], image);
    }
    for (int i = 0; i < cubeMaps.size(); ++i) {
        const QPoint corner(gap + i * (4 * faceSize + gap), 2 * gap + label + imageSize);
        labelled(corner, *cubeMaps[i] + " (cube map)", unfoldedCubeMap(*cubeMaps[i], faceSize));
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR OUTPUT_DIR\n", argv[0]);
        return EXIT_FAILURE;
    }
    const QDir output(QDir(arguments[2]).absolutePath());
    if (!QDir().mkpath(output.path()) || !QDir::setCurrent(arguments[1])) {
        std::fprintf(stderr, "cannot use %s or %s\n", qPrintable(arguments[1]),
                     qPrintable(arguments[2]));
        return EXIT_FAILURE;
    }

    const StartupNames defaults;
    Window window(defaults.shader, defaults.tex2D, defaults.cubePrefix);
    if (window.shaderNames.isEmpty()) {
        std::fprintf(stderr, "no shader pairs in %s/shaders\n", qPrintable(arguments[1]));
        return EXIT_FAILURE;
    }
    GLWidget* view = window.glWidget;
    view->timer->stop();
    view->setFixedSize(viewSize);
    window.show();
    waitForEvents();
    view->time = stillTime;

    bool ok = save(frame(view), output, "default.png");
    ok = save(textureSheet(window), output, "textures.png") && ok;
    // The cube first: after a teapot frame the crate would keep the teapot's specular colour.
    for (const ObjectShot& object : objects)
        ok = save(gallery(window, object), output, QString("gallery-%1.png").arg(object.name)) && ok;

    view->objectIndex = 1;
    view->camDistance = 20.0;
    window.changeShader(galleryOrder(window.shaderNames).first());
    ok = save(editorShot(window), output, "editor.png") && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
