#include "assets.h"
#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace testsupport;

namespace {


QString sourceDir()
{
    return QStringLiteral(GLSLPAD_SOURCE_DIR);
}

// The asset files shipped in the repository, read from its folders by name.
struct Shipped {
    QStringList shaderPairs;
    QStringList textures2D;
    QStringList cubeMaps;
};

QString baseName(const QString& fileName)
{
    return fileName.section('.', 0, 0);
}

Shipped shippedAssets()
{
    Shipped shipped;
    const QDir shaders(sourceDir() + "/shaders");
    for (const QString& file : shaders.entryList({"*.vs"}, QDir::Files, QDir::Name))
        shipped.shaderPairs << baseName(file);
    const QDir textures(sourceDir() + "/textures");
    for (const QString& file : textures.entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Name)) {
        const QString base = baseName(file);
        if (base.endsWith("_front"))
            shipped.cubeMaps << base.section('_', 0, 0);
        else if (!base.contains('_'))
            shipped.textures2D << base;
    }
    return shipped;
}


// --- Cube-map addressing as OpenGL does it ------------------------------------------------------

enum Face { PositiveZ, NegativeZ, PositiveY, NegativeY, NegativeX, PositiveX }; // load order

struct Direction {
    double x, y, z;
};

// The direction through face coordinates (sc, tc), each in [-1, 1] on the face; tc = -1 is the
// first row given to OpenGL, the top row of the image file.
Direction directionOf(Face face, double sc, double tc)
{
    switch (face) {
    case PositiveX: return {1.0, -tc, -sc};
    case NegativeX: return {-1.0, -tc, sc};
    case PositiveY: return {sc, 1.0, tc};
    case NegativeY: return {sc, -1.0, -tc};
    case PositiveZ: return {sc, -tc, 1.0};
    case NegativeZ: return {-sc, -tc, -1.0};
    }
    return {0.0, 0.0, 0.0};
}

struct Texel {
    Face face;
    int column, row;
};

// The texel OpenGL reads for a direction: the face of the major axis, then s and t.
Texel texelOf(Direction d, int size)
{
    const double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
    Face face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = d.x > 0 ? PositiveX : NegativeX;
        ma = ax;
        sc = d.x > 0 ? -d.z : d.z;
        tc = -d.y;
    } else if (ay >= az) {
        face = d.y > 0 ? PositiveY : NegativeY;
        ma = ay;
        sc = d.x;
        tc = d.y > 0 ? d.z : -d.z;
    } else {
        face = d.z > 0 ? PositiveZ : NegativeZ;
        ma = az;
        sc = d.z > 0 ? d.x : -d.x;
        tc = -d.y;
    }
    auto index = [size](double coordinate) {
        return std::clamp(int(std::floor((coordinate / 2.0 + 0.5) * size)), 0, size - 1);
    };
    return {face, index(sc / ma), index(tc / ma)};
}

struct SeamReport {
    int largestDifference = 0;
    QString where;
};

int channelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Compares every border texel with the texel that OpenGL reads just across the edge, on the
// neighbouring face.
SeamReport measureSeams(const std::array<QImage, 6>& faces)
{
    const int size = faces[0].width();
    SeamReport report;
    auto compare = [&](Face face, int column, int row, double sc, double tc) {
        const Texel across = texelOf(directionOf(face, sc, tc), size);
        if (across.face == face)
            return;
        const int difference = channelDifference(faces[face].pixel(column, row),
                                                 faces[across.face].pixel(across.column, across.row));
        if (difference > report.largestDifference) {
            report.largestDifference = difference;
            report.where = QString("face %1 texel (%2, %3) against face %4 texel (%5, %6)")
                               .arg(face).arg(column).arg(row)
                               .arg(across.face).arg(across.column).arg(across.row);
        }
    };
    const double beyond = 1.0 + 1.0 / size; // half a texel past the edge
    for (int face = 0; face < 6; ++face) {
        for (int i = 0; i < size; ++i) {
            const double along = 2.0 * (i + 0.5) / size - 1.0;
            compare(Face(face), size - 1, i, beyond, along);
            compare(Face(face), 0, i, -beyond, along);
            compare(Face(face), i, size - 1, along, beyond);
            compare(Face(face), i, 0, along, -beyond);
        }
    }
    return report;
}

std::array<QImage, 6> loadCubeMap(const QString& prefix)
{
    std::array<QImage, 6> faces;
    for (int face = 0; face < 6; ++face)
        faces[face] = QImage(sourceDir() + "/textures/" + prefix + Catalogue::cubeFaces[face].suffix + ".png");
    return faces;
}

// Neighbouring texels of a smooth environment differ by little; a seam shows as a jump.
const int seamTolerance = 12;

} // namespace

// The shipped shaders and textures: they build, draw, join up and are offered at start-up.
class tst_Assets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pairCompilesAndDrawsEveryObject_data();
    void pairCompilesAndDrawsEveryObject();
    void startupSceneShowsTheLitCrate();
    void phongLeavesTheTextureOffTheTeapot();
    void everyTextureLoadsCompletely_data();
    void everyTextureLoadsCompletely();

    void cubeMapIsSeamless_data();
    void cubeMapIsSeamless();
    void seamCheckFindsATurnedFace();

    void catalogueListsEveryShippedAsset();
    void startupSelectsPhongCrateAndUffizi();

private:
    QString* catalogueEntry(const QVector<QString*>& names, const QString& text) const;
    QImage frameOf(int objectIndex, GLenum* error);

    QString previousDir;
    std::unique_ptr<ShownWindow> window;
};

void tst_Assets::initTestCase()
{
    previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(sourceDir()));
    // Frames are drawn on demand only, at a fixed clock, so each one is the same.
    window.reset(new ShownWindow("phong", "textures/crate.png", "textures/uffizi"));
    QVERIFY(window->isShown());
    window->glWidget->time = 3.0f;
}

void tst_Assets::cleanupTestCase()
{
    window.reset();
    QDir::setCurrent(previousDir);
}

QString* tst_Assets::catalogueEntry(const QVector<QString*>& names, const QString& text) const
{
    for (QString* name : names) {
        if (*name == text)
            return name;
    }
    return nullptr;
}

// Draws one frame of an object, framed so that it fills a good part of the view.
QImage tst_Assets::frameOf(int objectIndex, GLenum* error)
{
    const double distanceFor[] = {12.0, 20.0, 6.0}; // teapot, cube, sphere
    GLWidget* view = window->glWidget;
    view->objectIndex = objectIndex;
    view->camDistance = distanceFor[objectIndex];
    view->makeCurrent();
    while (glGetError() != GL_NO_ERROR) {
    }
    view->updateGL();
    view->makeCurrent();
    *error = glGetError();
    return view->grabFrameBuffer();
}

void tst_Assets::pairCompilesAndDrawsEveryObject_data()
{
    QTest::addColumn<QString>("pair");
    QTest::addColumn<int>("objectIndex");
    const QStringList pairs = shippedAssets().shaderPairs;
    const char* const objects[] = {"teapot", "cube", "sphere"};
    for (const QString& pair : pairs) {
        for (int object = 0; object < 3; ++object)
            QTest::addRow("%s on the %s", qPrintable(pair), objects[object]) << pair << object;
    }
}

void tst_Assets::pairCompilesAndDrawsEveryObject()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    QFETCH(QString, pair);
    QFETCH(int, objectIndex);
    QString* name = catalogueEntry(window->shaderNames, pair);
    QVERIFY2(name, qPrintable(pair + " is not in the catalogue"));
    window->changeShader(name);
    const QString log = paneText(window->compileOutput);
    QVERIFY2(panePattern(paneOf({fragmentOK, vertexOK, linkOK})).match(log).hasMatch(), qPrintable(log));

    GLenum error = GL_NO_ERROR;
    const QImage frame = frameOf(objectIndex, &error);
    QCOMPARE(error, GLenum(GL_NO_ERROR));

    // Away from the hint at the bottom, the object must cover far more than the light marker.
    const QRgb background = qRgb(51, 51, 51);
    int covered = 0;
    for (int y = 0; y < frame.height() - 30; ++y) {
        for (int x = 0; x < frame.width(); ++x)
            covered += closeTo(frame.pixel(x, y), background, 6) ? 0 : 1;
    }
    QVERIFY2(covered > 5000,
             qPrintable(QString("only %1 pixels differ from the background").arg(covered)));
}

void tst_Assets::startupSceneShowsTheLitCrate()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    // A window of its own: the material of a teapot drawn by an earlier test would carry over.
    ShownWindow fresh("phong", "textures/crate.png", "textures/uffizi");
    QVERIFY(fresh.isShown());
    fresh.glWidget->makeCurrent();
    while (glGetError() != GL_NO_ERROR) {
    }
    fresh.glWidget->updateGL();
    fresh.glWidget->makeCurrent();
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
    const QImage frame = fresh.glWidget->grabFrameBuffer();

    // Wood lit by the reddish light in front of the cube: red over green over blue, and brighter
    // in the middle of the front face, nearest the light, than towards its side.
    const int middleRow = frame.height() / 2;
    const QRgb middle = frame.pixel(frame.width() / 2, middleRow);
    QVERIFY2(qRed(middle) > 120 && qRed(middle) > qGreen(middle) && qGreen(middle) > qBlue(middle),
             qPrintable(QColor(middle).name()));
    int middleBrightness = 0, sideBrightness = 0;
    for (int dx = -20; dx <= 20; ++dx) {
        middleBrightness += qGray(frame.pixel(frame.width() / 2 + dx, middleRow));
        sideBrightness += qGray(frame.pixel(frame.width() * 9 / 32 + dx, middleRow));
    }
    QVERIFY2(middleBrightness > sideBrightness,
             qPrintable(QString("%1 <= %2").arg(middleBrightness).arg(sideBrightness)));
}

// The teapot sends no texture coordinates: phong notices and shows the bare material, whichever
// image is picked, while the cube changes with the image.
void tst_Assets::phongLeavesTheTextureOffTheTeapot()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    window->changeShader(catalogueEntry(window->shaderNames, "phong"));
    auto framesWith = [this](const char* texture, QImage* teapot, QImage* cube) {
        window->changeTex2D(catalogueEntry(window->tex2DNames, texture));
        GLenum error = GL_NO_ERROR;
        *teapot = frameOf(0, &error);
        *cube = frameOf(1, &error);
    };
    QImage teapotOnCrate, cubeOnCrate, teapotOnTiles, cubeOnTiles;
    framesWith("tiles", &teapotOnTiles, &cubeOnTiles);
    framesWith("crate", &teapotOnCrate, &cubeOnCrate);

    int teapotDifference = 0, cubePixelsChanged = 0;
    for (int y = 0; y < teapotOnCrate.height(); ++y) {
        for (int x = 0; x < teapotOnCrate.width(); ++x) {
            teapotDifference = std::max(teapotDifference,
                                        channelDifference(teapotOnCrate.pixel(x, y), teapotOnTiles.pixel(x, y)));
            cubePixelsChanged += channelDifference(cubeOnCrate.pixel(x, y), cubeOnTiles.pixel(x, y)) > 16;
        }
    }
    QVERIFY2(teapotDifference <= 2, qPrintable(QString::number(teapotDifference)));
    QVERIFY2(cubePixelsChanged > 10000, qPrintable(QString::number(cubePixelsChanged)));
}

void tst_Assets::everyTextureLoadsCompletely_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cubeMap");
    const Shipped shipped = shippedAssets();
    for (const QString& name : shipped.textures2D)
        QTest::addRow("2D texture %s", qPrintable(name)) << name << false;
    for (const QString& name : shipped.cubeMaps)
        QTest::addRow("cube map %s", qPrintable(name)) << name << true;
}

// Each texture, picked as the user picks it, reaches OpenGL with every level-0 image in place
// (a cube map with a missing or odd-sized face would read black).
void tst_Assets::everyTextureLoadsCompletely()
{
    QFETCH(QString, name);
    QFETCH(bool, cubeMap);
    GLWidget* view = window->glWidget;
    QString* entry = catalogueEntry(cubeMap ? window->cubeTexNames : window->tex2DNames, name);
    QVERIFY2(entry, qPrintable(name + " is not in the catalogue"));
    if (cubeMap)
        window->changeTexCube(entry);
    else
        window->changeTex2D(entry);
    view->makeCurrent();

    QVector<GLint> widths;
    if (cubeMap) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, view->cubeTexture);
        for (GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X; target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
             ++target) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
            QCOMPARE(height, width);
            widths << width;
        }
    } else {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, view->texture2D);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        widths << width;
    }
    for (GLint width : widths)
        QVERIFY2(width >= 256 && width == widths.first(), qPrintable(QString::number(width)));

    // Back to the start-up textures for the other tests.
    window->changeTex2D(catalogueEntry(window->tex2DNames, "crate"));
    window->changeTexCube(catalogueEntry(window->cubeTexNames, "uffizi"));
}

void tst_Assets::cubeMapIsSeamless_data()
{
    QTest::addColumn<QString>("prefix");
    for (const QString& prefix : shippedAssets().cubeMaps)
        QTest::newRow(qPrintable(prefix)) << prefix;
}

void tst_Assets::cubeMapIsSeamless()
{
    QFETCH(QString, prefix);
    const std::array<QImage, 6> faces = loadCubeMap(prefix);
    for (const QImage& face : faces) {
        QVERIFY(!face.isNull());
        QCOMPARE(face.size(), faces[0].size());
        QCOMPARE(face.width(), face.height());
    }
    const SeamReport report = measureSeams(faces);
    QVERIFY2(report.largestDifference <= seamTolerance,
             qPrintable(QString("%1 apart at %2").arg(report.largestDifference).arg(report.where)));
}

// The same measurement on a cube map with one face turned a quarter: the seams must show.
void tst_Assets::seamCheckFindsATurnedFace()
{
    std::array<QImage, 6> faces = loadCubeMap("uffizi");
    QVERIFY(!faces[PositiveX].isNull());
    faces[PositiveX] = faces[PositiveX].transformed(QTransform().rotate(90));
    const SeamReport report = measureSeams(faces);
    QVERIFY2(report.largestDifference > 4 * seamTolerance,
             qPrintable(QString::number(report.largestDifference)));
}

void tst_Assets::catalogueListsEveryShippedAsset()
{
    const Shipped shipped = shippedAssets();
    QCOMPARE(sortedTexts(window->shaderNames), shipped.shaderPairs);
    QCOMPARE(sortedTexts(window->tex2DNames), shipped.textures2D);
    QCOMPARE(sortedTexts(window->cubeTexNames), shipped.cubeMaps);

    // A gallery worth opening, every pair complete and every cube map with all six faces.
    QVERIFY(shipped.shaderPairs.size() >= 7);
    QVERIFY(shipped.textures2D.size() >= 3);
    QVERIFY(shipped.cubeMaps.size() >= 2);
    for (const QString& pair : shipped.shaderPairs)
        QVERIFY2(QFile::exists(sourceDir() + "/shaders/" + pair + ".fs"), qPrintable(pair));
    for (const QString& prefix : shipped.cubeMaps) {
        for (const Catalogue::CubeFace& face : Catalogue::cubeFaces)
            QVERIFY2(QFile::exists(sourceDir() + "/textures/" + prefix + face.suffix + ".png"),
                     qPrintable(prefix + face.suffix));
    }
    const QStringList jpegs = QDir(sourceDir() + "/textures").entryList({"*.jpg"}, QDir::Files);
    QVERIFY2(!jpegs.isEmpty(), "no JPEG texture");
}

void tst_Assets::startupSelectsPhongCrateAndUffizi()
{
    // A window of its own, as the program starts with no arguments.
    char program[] = "glslpad";
    char* arguments[] = {program, nullptr};
    const StartupNames names = startupNamesFromArguments(1, arguments);
    Window fresh(names.shader, names.tex2D, names.cubePrefix);
    QStringList selected;
    for (const QComboBox* box : fresh.findChildren<QComboBox*>())
        selected << box->currentText();
    selected.sort();
    QCOMPARE(selected, QStringList({"crate", "cube", "phong", "uffizi"}));
    QCOMPARE(*fresh.glWidget->shaderName, QString("phong"));
    QCOMPARE(*fresh.glWidget->tex2DPath, QString("textures/crate.png"));
    QCOMPARE(*fresh.glWidget->texCubePath, QString("textures/uffizi"));
}

QTEST_MAIN(tst_Assets)
#include "tst_assets.moc"
