#include "glwidget.h"
#include "teapottriangles.h"
#include "testsupport.h"

#include "glcompat.h"
#include <QHash>
#include <QVector3D>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>

using DrawTeapot = void (*)();
Q_DECLARE_METATYPE(DrawTeapot)

// The generated teapot mesh, and the three ways of drawing it, in a real GL context.
class tst_Teapot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void hasTheFrameAndBounds();
    void staysWithinItsBudget_data();
    void staysWithinItsBudget();
    void noTwoVerticesShareAPositionAndNormal();
    void normalsAreUnitLength();
    void indicesUseEveryVertexAndNoOther();
    void runsCoverTheIndicesOnce();
    void trianglesTurnCounterClockwiseSeenFromTheirNormals();
    void isMirrorSymmetricAboutZ();
    void patchesAreWeldedIntoSixOpenLoops();

    void outerSurfaceSurvivesBackFaceCulling_data();
    void outerSurfaceSurvivesBackFaceCulling();
    void leavesArraysDisabledAndMaterialSet_data();
    void leavesArraysDisabledAndMaterialSet();
    void listAndBuffersDrawTheSamePixels();
    void listNameUnavailableGivesZeroAndTouchesNoArray();

private:
    GLViewport* widget = nullptr;
};

namespace {

constexpr int frameSize = 200;

QVector3D vertexAt(int n)
{
    return QVector3D(teapotVertices[3 * n], teapotVertices[3 * n + 1], teapotVertices[3 * n + 2]);
}

QVector3D normalAt(int n)
{
    return QVector3D(teapotNormals[3 * n], teapotNormals[3 * n + 1], teapotNormals[3 * n + 2]);
}

int findVertex(const QVector3D& position, const QVector3D& normal)
{
    for (int n = 0; n < teapotVertexCount; ++n) {
        if ((vertexAt(n) - position).length() < 1e-5f && (normalAt(n) - normal).length() < 1e-5f)
            return n;
    }
    return -1;
}

QString describe(const QVector3D& v)
{
    return QString("(%1, %2, %3)").arg(double(v.x())).arg(double(v.y())).arg(double(v.z()));
}

struct Frame {
    QImage colour;
    QVector<float> depth; // window depth per pixel, rows from the bottom
};

// Draws into a depth-buffered offscreen frame, in an orthographic view, and reads it back.
Frame renderFrame(const std::function<void()>& drawScene)
{
    FramebufferObject target(frameSize, frameSize, FramebufferObject::Depth);
    target.bind();
    glViewport(0, 0, frameSize, frameSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4.0, 4.0, -4.0, 4.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawScene();
    Frame frame;
    frame.depth.resize(frameSize * frameSize);
    glReadPixels(0, 0, frameSize, frameSize, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
    target.release();
    frame.colour = target.toImage();
    return frame;
}

int coveredPixels(const Frame& frame)
{
    return int(std::count_if(frame.depth.cbegin(), frame.depth.cend(), [](float d) { return d < 1.0f; }));
}

QColor meanCoveredColour(const Frame& frame)
{
    qint64 red = 0, green = 0, blue = 0, covered = 0;
    for (int y = 0; y < frameSize; ++y) {
        for (int x = 0; x < frameSize; ++x) {
            if (frame.depth[(frameSize - 1 - y) * frameSize + x] == 1.0f)
                continue;
            const QRgb pixel = frame.colour.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++covered;
        }
    }
    covered = qMax<qint64>(covered, 1);
    return QColor(int(red / covered), int(green / covered), int(blue / covered));
}

// Pixels where the second frame shows nothing, or something farther, than the first.
int pixelsLostIn(const Frame& full, const Frame& culled)
{
    int lost = 0;
    for (int n = 0; n < full.depth.size(); ++n)
        lost += full.depth[n] < 1.0f && culled.depth[n] > full.depth[n] + 1e-5f ? 1 : 0;
    return lost;
}

// A material, colour and tracking mode unlike the teapot's, so that each draw must set its own.
void setCallerState()
{
    const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 100.0f);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glColor3f(1.0f, 0.0f, 1.0f);
}

// Holds the teapot in buffer objects laid out as drawTeapotVBO expects, bound while it lives.
class TeapotBuffers
{
public:
    TeapotBuffers()
    {
        const GLsizeiptr positionBytes = GLsizeiptr(sizeof(float)) * 3 * teapotVertexCount;
        glGenBuffers(2, names);
        glBindBuffer(GL_ARRAY_BUFFER, names[0]);
        glBufferData(GL_ARRAY_BUFFER, 2 * positionBytes, nullptr, GL_STATIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, positionBytes, teapotVertices);
        glBufferSubData(GL_ARRAY_BUFFER, positionBytes, positionBytes, teapotNormals);
        // Offsets into the bound array buffer are passed where the GL takes pointers.
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glNormalPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(positionBytes));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(unsigned short)) * teapotIndexCount,
                     teapotIndices, GL_STATIC_DRAW);
    }
    ~TeapotBuffers()
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glDeleteBuffers(2, names);
    }
    TeapotBuffers(const TeapotBuffers&) = delete;
    TeapotBuffers& operator=(const TeapotBuffers&) = delete;

private:
    GLuint names[2] = {0, 0};
};

void drawFromList()
{
    const GLuint list = createTeapotDL();
    QVERIFY(list != 0);
    glCallList(list);
    glDeleteLists(list, 1);
}

void drawFromBuffers()
{
    TeapotBuffers buffers;
    drawTeapotVBO();
}

QVector4D readFloats(GLenum name)
{
    GLfloat v[4] = {0, 0, 0, 0};
    glGetFloatv(name, v);
    return QVector4D(v[0], v[1], v[2], v[3]);
}

QVector4D readMaterial(GLenum face, GLenum name)
{
    GLfloat v[4] = {0, 0, 0, 0};
    glGetMaterialfv(face, name, v);
    return QVector4D(v[0], v[1], v[2], v[3]);
}

bool near(const QVector4D& a, const QVector4D& b)
{
    return (a - b).length() < 1e-5f;
}

} // namespace

void tst_Teapot::initTestCase()
{
    widget = new GLViewport;
    widget->resize(64, 64);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget, testsupport::deadline()));
    widget->makeCurrent();
    QVERIFY(FramebufferObject::hasOpenGLFramebufferObjects());
}

void tst_Teapot::cleanupTestCase()
{
    delete widget;
}

void tst_Teapot::hasTheFrameAndBounds()
{
    QVERIFY2(teapotVertexCount > 1000 && teapotVertexCount <= 65536, qPrintable(QString::number(teapotVertexCount)));
    QVector3D low = vertexAt(0), high = vertexAt(0);
    for (int n = 1; n < teapotVertexCount; ++n) {
        const QVector3D v = vertexAt(n);
        low = QVector3D(qMin(low.x(), v.x()), qMin(low.y(), v.y()), qMin(low.z(), v.z()));
        high = QVector3D(qMax(high.x(), v.x()), qMax(high.y(), v.y()), qMax(high.z(), v.z()));
    }
    QVERIFY2((low - QVector3D(-3.0f, 0.0f, -2.0f)).length() < 1e-5f, qPrintable(describe(low)));
    QVERIFY2((high - QVector3D(3.434f, 3.15f, 2.0f)).length() < 1e-5f, qPrintable(describe(high)));

    QVERIFY2(findVertex({0, 0, 0}, {0, -1, 0}) >= 0, "bottom centre with a downward normal");
    QVERIFY2(findVertex({0, 3.15f, 0}, {0, 1, 0}) >= 0, "knob top with an upward normal");
    bool spoutTip = false, handleEnd = false;
    for (int n = 0; n < teapotVertexCount; ++n) {
        spoutTip = spoutTip || (vertexAt(n) - QVector3D(3.434f, 2.4729f, 0)).length() < 1e-5f;
        handleEnd = handleEnd || (vertexAt(n) - QVector3D(-3.0f, 1.8f, 0)).length() < 1e-5f;
    }
    QVERIFY2(spoutTip, "the spout points towards +x");
    QVERIFY2(handleEnd, "the handle points towards -x");
}

// What a frame costs grows with the vertices the driver shades, the indices it reads and the draw
// calls it sets up.
void tst_Teapot::staysWithinItsBudget_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("most");
    QTest::newRow("vertices") << teapotVertexCount << 3260;
    QTest::newRow("indices") << teapotIndexCount << 6905;
    QTest::newRow("draw runs") << teapotRunCount << 176;
}

void tst_Teapot::staysWithinItsBudget()
{
    QFETCH(int, count);
    QFETCH(int, most);
    QVERIFY2(count <= most, qPrintable(QString::number(count)));
}

// Patches that meet share the vertices of their seam, and every sample becomes one vertex unless
// the surface creases there: a copy would be shaded twice and cut the strips' shared edges.
void tst_Teapot::noTwoVerticesShareAPositionAndNormal()
{
    QVector<int> byX(teapotVertexCount);
    std::iota(byX.begin(), byX.end(), 0);
    std::sort(byX.begin(), byX.end(), [](int a, int b) { return vertexAt(a).x() < vertexAt(b).x(); });
    for (int i = 0; i < byX.size(); ++i) {
        const int a = byX[i];
        for (int j = i + 1; j < byX.size() && vertexAt(byX[j]).x() - vertexAt(a).x() < 1e-5f; ++j) {
            const int b = byX[j];
            const bool samePlace = (vertexAt(a) - vertexAt(b)).length() < 1e-5f;
            QVERIFY2(!samePlace || (normalAt(a) - normalAt(b)).length() > 1e-3f,
                     qPrintable(QString("vertices %1 and %2 at %3").arg(a).arg(b).arg(describe(vertexAt(a)))));
        }
    }
}

void tst_Teapot::normalsAreUnitLength()
{
    for (int n = 0; n < teapotVertexCount; ++n) {
        const float length = normalAt(n).length();
        QVERIFY2(std::fabs(length - 1.0f) <= 1e-6f, qPrintable(QString("normal %1 has length %2").arg(n).arg(double(length))));
    }
}

void tst_Teapot::indicesUseEveryVertexAndNoOther()
{
    QVector<int> uses(teapotVertexCount, 0);
    for (int k = 0; k < teapotIndexCount; ++k) {
        QVERIFY2(teapotIndices[k] < teapotVertexCount, qPrintable(QString("index %1").arg(k)));
        ++uses[teapotIndices[k]];
    }
    QCOMPARE(uses.indexOf(0), -1);
}

void tst_Teapot::runsCoverTheIndicesOnce()
{
    int covered = 0, strips = 0;
    for (int r = 0; r < teapotRunCount; ++r) {
        const TeapotRun& run = teapotRuns[r];
        if (run.mode == GL_TRIANGLE_STRIP) {
            QVERIFY2(run.count >= 4, qPrintable(QString("strip %1").arg(r)));
            ++strips;
        } else {
            QCOMPARE(run.mode, GLenum(GL_TRIANGLES));
            QCOMPARE(run.count, 3);
        }
        covered += run.count;
    }
    QCOMPARE(covered, teapotIndexCount);
    QVERIFY(strips > teapotRunCount / 2);
}

void tst_Teapot::trianglesTurnCounterClockwiseSeenFromTheirNormals()
{
    int withArea = 0;
    for (const auto& t : teapotTriangles()) {
        const QVector3D a = vertexAt(t[0]);
        const QVector3D face = QVector3D::crossProduct(vertexAt(t[1]) - a, vertexAt(t[2]) - a);
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2] || face.length() < 1e-9f)
            continue;
        ++withArea;
        for (int n : t) {
            QVERIFY2(QVector3D::dotProduct(face, normalAt(n)) > 0.0f,
                     qPrintable(QString("triangle %1 %2 %3 against the normal of %4").arg(t[0]).arg(t[1]).arg(t[2]).arg(n)));
        }
    }
    // Two per quad of the patches' 10 x 10 grids, one next to the knob top and the bottom centre:
    // the strips and what joins them add no other triangle.
    QCOMPARE(withArea, 32 * 200 - 8 * 10);
}

void tst_Teapot::isMirrorSymmetricAboutZ()
{
    for (int n = 0; n < teapotVertexCount; ++n) {
        const QVector3D mirror(1, 1, -1);
        QVERIFY2(findVertex(vertexAt(n) * mirror, normalAt(n) * mirror) >= 0,
                 qPrintable("no mirror image of vertex " + QString::number(n) + " " + describe(vertexAt(n))));
    }
}

// Patches that share an edge share its vertices; what stays open is the rim of the body and of
// the lid, the spout's mouth and base and the handle's two ends: 16 patch edges of 10 segments.
void tst_Teapot::patchesAreWeldedIntoSixOpenLoops()
{
    QHash<QPair<int, int>, int> edgeUses;
    for (const auto& t : teapotTriangles()) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        for (int k = 0; k < 3; ++k)
            ++edgeUses[qMakePair(qMin(t[k], t[(k + 1) % 3]), qMax(t[k], t[(k + 1) % 3]))];
    }
    int open = 0;
    for (auto it = edgeUses.cbegin(); it != edgeUses.cend(); ++it) {
        QVERIFY2(it.value() <= 2, qPrintable(QString("edge %1-%2").arg(it.key().first).arg(it.key().second)));
        open += it.value() == 1 ? 1 : 0;
    }
    QCOMPARE(open, 160);
}

void tst_Teapot::outerSurfaceSurvivesBackFaceCulling_data()
{
    QTest::addColumn<float>("yaw");
    QTest::addColumn<float>("pitch");
    QTest::newRow("from the front (+z)") << 0.0f << 0.0f;
    QTest::newRow("from the back (-z)") << 180.0f << 0.0f;
    QTest::newRow("facing the spout") << 90.0f << 0.0f;
    QTest::newRow("facing the handle") << -90.0f << 0.0f;
    QTest::newRow("from below, obliquely") << 30.0f << -45.0f;
    QTest::newRow("from straight below") << 0.0f << -90.0f;
}

// Culling may hide only faces that something nearer covers: wherever the culled frame shows
// nothing, or a farther surface, than the unculled one, outer surface was lost. (From above the
// teapot shows holes of its own: the gap between lid and rim, the spout's mouth.)
void tst_Teapot::outerSurfaceSurvivesBackFaceCulling()
{
    QFETCH(float, yaw);
    QFETCH(float, pitch);
    const auto teapot = [&](bool cull, GLenum frontFace) {
        return renderFrame([&] {
            glRotatef(pitch, 1, 0, 0); // negative: the bottom turns to the eye
            glRotatef(-yaw, 0, 1, 0);
            glTranslatef(-0.2f, -1.6f, 0.0f);
            if (cull)
                glEnable(GL_CULL_FACE);
            glFrontFace(frontFace);
            drawTeapot();
            glFrontFace(GL_CCW);
            glDisable(GL_CULL_FACE);
        });
    };
    glDisable(GL_LIGHTING);
    const Frame full = teapot(false, GL_CCW);
    const int covered = coveredPixels(full);
    QVERIFY2(covered > frameSize * frameSize / 10, qPrintable(QString::number(covered)));
    QCOMPARE(pixelsLostIn(full, teapot(true, GL_CCW)), 0);

    // The same frame with the winding read the other way round shows the inside instead.
    const int lostInverted = pixelsLostIn(full, teapot(true, GL_CW));
    QVERIFY2(lostInverted > covered / 2, qPrintable(QString::number(lostInverted)));
}

void tst_Teapot::leavesArraysDisabledAndMaterialSet_data()
{
    QTest::addColumn<DrawTeapot>("draw");
    QTest::newRow("from client arrays") << DrawTeapot(drawTeapot);
    QTest::newRow("from a display list") << DrawTeapot(drawFromList);
    QTest::newRow("from buffer objects") << DrawTeapot(drawFromBuffers);
}

void tst_Teapot::leavesArraysDisabledAndMaterialSet()
{
    QFETCH(DrawTeapot, draw);
    setCallerState();
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);

    draw();

    QVERIFY(!glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(!glIsEnabled(GL_NORMAL_ARRAY));
    const QVector4D colour(0.929524f, 0.796542f, 0.178823f, 1.0f);
    QVERIFY(near(readFloats(GL_CURRENT_COLOR), colour));
    GLint face = 0, parameter = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
    QCOMPARE(face, GL_FRONT_AND_BACK);
    QCOMPARE(parameter, GL_AMBIENT_AND_DIFFUSE);
    for (GLenum side : {GL_FRONT, GL_BACK}) {
        QVERIFY(near(readMaterial(side, GL_SPECULAR), QVector4D(1.0f, 0.980392f, 0.549020f, 1.0f)));
        QCOMPARE(readMaterial(side, GL_SHININESS).x(), 15.0f);
        // Colour tracking makes the colour both faces' ambient and diffuse reflectance.
        QVERIFY(near(readMaterial(side, GL_AMBIENT), colour));
        QVERIFY(near(readMaterial(side, GL_DIFFUSE), colour));
    }
    glDisable(GL_COLOR_MATERIAL);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_Teapot::listAndBuffersDrawTheSamePixels()
{
    const auto litTeapot = [](const std::function<void()>& draw) {
        return renderFrame([&] {
            setCallerState();
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glEnable(GL_COLOR_MATERIAL);
            glEnable(GL_CULL_FACE);
            glRotatef(30, 1, 0, 0);
            glRotatef(-30, 0, 1, 0);
            glTranslatef(-0.2f, -1.6f, 0.0f);
            draw();
            glDisable(GL_CULL_FACE);
            glDisable(GL_COLOR_MATERIAL);
            glDisable(GL_LIGHT0);
            glDisable(GL_LIGHTING);
        });
    };
    const Frame arrays = litTeapot(drawTeapot);
    QVERIFY(coveredPixels(arrays) > frameSize * frameSize / 10);
    // The teapot's own gold, not the caller's magenta, shows over the lit surface.
    const QColor mean = meanCoveredColour(arrays);
    QVERIFY2(mean.red() > mean.green() && mean.green() > 2 * mean.blue(), qPrintable(mean.name()));
    for (DrawTeapot other : {drawFromList, drawFromBuffers}) {
        const Frame frame = litTeapot(other);
        QCOMPARE(frame.colour, arrays.colour);
        QCOMPARE(frame.depth, arrays.depth);
    }
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

// No list name can be had between glBegin and glEnd; the client arrays must then stay as they were.
void tst_Teapot::listNameUnavailableGivesZeroAndTouchesNoArray()
{
    const float unrelated[3] = {0, 0, 0};
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, unrelated);

    glBegin(GL_POINTS);
    const GLuint list = createTeapotDL();
    glEnd();
    while (glGetError() != GL_NO_ERROR) {
    }

    QCOMPARE(list, 0u);
    QVERIFY(!glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(glIsEnabled(GL_NORMAL_ARRAY));
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
    QCOMPARE(static_cast<const void*>(pointer), static_cast<const void*>(unrelated));
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, nullptr);
}

QTEST_MAIN(tst_Teapot)
#include "tst_teapot.moc"
