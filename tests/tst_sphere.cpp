/*
 * Checks the mesh that Sphere builds from a radius, a ring count and a sector count, then draws it
 * to see which half survives culling. The mesh tests build a Sphere on the stack and compare its
 * arrays with tabled numbers. The drawing test also needs a current OpenGL context, which
 * initTestCase() provides through a shown GLViewport before the first test runs. That widget is
 * the one state the tests share, and cleanupTestCase() deletes it.
 */
#include "object.h"
#include "testsupport.h"

#include "glcompat.h"
#include <QVector3D>
#include <QtTest>

#include <cmath>

using Triangle = std::array<int, 3>;
Q_DECLARE_METATYPE(Triangle)

// The latitude-longitude sphere: its grid, its triangle order, and how it shows under culling.
class tst_Sphere : public QObject
{
    Q_OBJECT

private slots:
    void hasRingsTimesSectorsVertices_data();
    void hasRingsTimesSectorsVertices();
    void trianglesRunByRingPairThenSector_data();
    void trianglesRunByRingPairThenSector();
    void smallestMeshIsTheseFourTriangles();
    void vertexHasPositionTexCoordAndTangent_data();
    void vertexHasPositionTexCoordAndTangent();
    void normalIsTheUnitPositionDirection_data();
    void normalIsTheUnitPositionDirection();

    void initTestCase();
    void cleanupTestCase();
    void isSeenFromOutsideWithBackFacesCulled_data();
    void isSeenFromOutsideWithBackFacesCulled();

private:
    // Has no parent, so cleanupTestCase() must delete it; starting at null keeps that delete
    // harmless if the widget was never created.
    GLViewport* widget = nullptr;
};

namespace {

QString describe(const QVector3D& v)
{
    return QString("(%1, %2, %3)").arg(double(v.x()), 0, 'g', 9).arg(double(v.y()), 0, 'g', 9).arg(double(v.z()), 0, 'g', 9);
}

// Compares axis by axis, limits included, not by distance. A NaN coordinate makes the result
// false.
bool near(const QVector3D& a, const QVector3D& b, float tolerance)
{
    return std::fabs(a.x() - b.x()) <= tolerance && std::fabs(a.y() - b.y()) <= tolerance
        && std::fabs(a.z() - b.z()) <= tolerance;
}

} // namespace

void tst_Sphere::hasRingsTimesSectorsVertices_data()
{
    QTest::addColumn<int>("rings");
    QTest::addColumn<int>("sectors");
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<int>("triangleCount");
    // With r rings and s sectors there are r * s vertices and 2 * (r - 1) * (s - 1) triangles: 20
    // * 40 = 800 and 2 * 19 * 39 = 1482. Sectors do not wrap round, as the last repeats the
    // longitude of the first.
    QTest::newRow("the viewport's 20 x 40") << 20 << 40 << 800 << 1482;
    QTest::newRow("2 rings, 3 sectors") << 2 << 3 << 6 << 4;
    QTest::newRow("1 ring, 1 sector: no triangles") << 1 << 1 << 1 << 0;
    QTest::newRow("1 ring: no triangles") << 1 << 5 << 5 << 0;
    QTest::newRow("1 sector: no triangles") << 5 << 1 << 5 << 0;
    QTest::newRow("no rings: nothing") << 0 << 4 << 0 << 0;
    QTest::newRow("negative sectors: nothing") << 4 << -1 << 0 << 0;
}

void tst_Sphere::hasRingsTimesSectorsVertices()
{
    QFETCH(int, rings);
    QFETCH(int, sectors);
    QFETCH(int, vertexCount);
    QFETCH(int, triangleCount);
    const Sphere sphere(1.0f, rings, sectors);
    QCOMPARE(sphere.vertices.size(), vertexCount);
    QCOMPARE(sphere.normals.size(), vertexCount);
    QCOMPARE(sphere.tangents.size(), vertexCount);
    QCOMPARE(sphere.texCoords.size(), vertexCount);
    QCOMPARE(sphere.triangles.size(), triangleCount);
}

void tst_Sphere::trianglesRunByRingPairThenSector_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<Triangle>("triangle");
    QTest::newRow("first") << 0 << Triangle{0, 40, 41};
    QTest::newRow("second") << 1 << Triangle{0, 41, 1};
    QTest::newRow("third") << 2 << Triangle{1, 41, 42};
    QTest::newRow("fourth") << 3 << Triangle{1, 42, 2};
    // A ring pair takes 2 * 39 = 78 triangles, so position 78 opens the pair of rings 1 and 2. Its
    // first quad has corners 40 and 41 below, 80 and 81 above.
    QTest::newRow("ring pair 1-2, first") << 78 << Triangle{40, 80, 81};
    QTest::newRow("ring pair 1-2, second") << 79 << Triangle{40, 81, 41};
    QTest::newRow("last but one") << 1480 << Triangle{758, 798, 799};
    QTest::newRow("last") << 1481 << Triangle{758, 799, 759};
}

void tst_Sphere::trianglesRunByRingPairThenSector()
{
    QFETCH(int, position);
    QFETCH(Triangle, triangle);
    const Sphere sphere(1.0f, 20, 40);
    QCOMPARE(sphere.triangles.at(position), triangle);
}

void tst_Sphere::smallestMeshIsTheseFourTriangles()
{
    const Sphere sphere(1.0f, 2, 3);
    // Vertices 0 to 2 form the lower ring, 3 to 5 the upper. Each quad splits along the diagonal
    // from its lower left corner, and no triangle leads from sector 2 back to sector 0.
    const QVector<Triangle> expected = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2}};
    QCOMPARE(sphere.triangles, expected);
}

void tst_Sphere::vertexHasPositionTexCoordAndTangent_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<int>("vertex");
    QTest::addColumn<QVector3D>("position");
    QTest::addColumn<QPointF>("texCoord");
    QTest::addColumn<float>("tolerance");
    // Values as printed to 7 or 8 digits; the poles only up to single-precision error.
    QTest::newRow("ring 1, sector 0") << 1.0f << 40 << QVector3D(0.1645946f, 0, -0.9863613f)
                                      << QPointF(0, 0.05263158) << 1e-7f;
    // Vertex 41 is 1 * 40 + 1, so ring 1, sector 1. Its longitude is 1/39 of a turn, since 40
    // sectors have 39 steps between them.
    QTest::newRow("ring 1, sector 1") << 1.0f << 41 << QVector3D(0.16246308f, 0.026402822f, -0.9863613f)
                                      << QPointF(1.0 / 39, 1.0 / 19) << 1e-7f;
    QTest::newRow("ring 10, sector 0") << 1.0f << 400 << QVector3D(0.9965845f, 0, 0.08257933f)
                                       << QPointF(0, 0.5263158) << 1e-7f;
    // Between 2 and 4 neighbouring floats lie about 2.4e-7 apart, so a tolerance of 1e-7 would
    // demand an exact match here.
    QTest::newRow("ring 10, sector 0, radius 2.5") << 2.5f << 400 << QVector3D(2.4914613f, 0, 0.2064483f)
                                                   << QPointF(0, 0.5263158) << 3e-7f;
    QTest::newRow("south pole, seam at u = 0") << 1.0f << 0 << QVector3D(0, 0, -1) << QPointF(0, 0) << 3e-7f;
    QTest::newRow("south pole, seam at u = 1") << 1.0f << 39 << QVector3D(0, 0, -1) << QPointF(1, 0) << 3e-7f;
    QTest::newRow("north pole, seam at u = 1") << 1.0f << 799 << QVector3D(0, 0, 1) << QPointF(1, 1) << 3e-7f;
}

// The tangent runs along increasing longitude, (-y, x, 0), unnormalised.
void tst_Sphere::vertexHasPositionTexCoordAndTangent()
{
    QFETCH(float, radius);
    QFETCH(int, vertex);
    QFETCH(QVector3D, position);
    QFETCH(QPointF, texCoord);
    QFETCH(float, tolerance);
    const Sphere sphere(radius, 20, 40);
    const QVector3D actual = sphere.vertices.at(vertex);
    QVERIFY2(near(actual, position, tolerance), qPrintable(describe(actual)));
    // Just above 0.5 neighbouring floats are about 6e-8 apart, so 5e-9 demands the very same float
    // for 10/19 and leaves room for a last-bit step only at small values such as 1/19.
    QVERIFY2(std::fabs(sphere.texCoords.at(vertex)[0] - float(texCoord.x())) <= 5e-9f, qPrintable(QString::number(double(sphere.texCoords.at(vertex)[0]), 'g', 9)));
    QVERIFY2(std::fabs(sphere.texCoords.at(vertex)[1] - float(texCoord.y())) <= 5e-9f, qPrintable(QString::number(double(sphere.texCoords.at(vertex)[1]), 'g', 9)));
    // Built from the tabled position, so it scales with the radius and shrinks to zero at the
    // poles.
    const QVector3D tangent(-position.y(), position.x(), 0);
    QVERIFY2(near(sphere.tangents.at(vertex), tangent, tolerance), qPrintable(describe(sphere.tangents.at(vertex))));
}

void tst_Sphere::normalIsTheUnitPositionDirection_data()
{
    QTest::addColumn<float>("radius");
    QTest::newRow("unit radius") << 1.0f;
    QTest::newRow("radius 2.5") << 2.5f;
}

void tst_Sphere::normalIsTheUnitPositionDirection()
{
    QFETCH(float, radius);
    const Sphere sphere(radius, 20, 40);
    for (int n = 0; n < sphere.vertices.size(); ++n) {
        const QVector3D normal = sphere.normals.at(n);
        QVERIFY2(std::fabs(normal.length() - 1.0f) <= 1e-6f, qPrintable(QString::number(n)));
        // Scaling the normal back by the radius must give the vertex, which also shows that it
        // points outwards.
        QVERIFY2(near(normal * radius, sphere.vertices.at(n), 1e-6f * radius),
                 qPrintable(QString::number(n) + " " + describe(normal)));
    }
}

void tst_Sphere::initTestCase()
{
    widget = new GLViewport;
    widget->resize(64, 64);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget, testsupport::deadline()));
    widget->makeCurrent();
}

void tst_Sphere::cleanupTestCase()
{
    delete widget;
}

void tst_Sphere::isSeenFromOutsideWithBackFacesCulled_data()
{
    QTest::addColumn<int>("rings");
    QTest::addColumn<int>("frontFace");
    QTest::addColumn<bool>("sphereInFront");
    QTest::newRow("counter-clockwise front faces") << 20 << int(GL_CCW) << true;
    QTest::newRow("clockwise front faces") << 20 << int(GL_CW) << true;
    // A single ring has no triangles, so the square stays red. This shows that there is a square
    // to hide in the other rows.
    QTest::newRow("one ring draws nothing") << 1 << int(GL_CCW) << false;
}

// A red square at the centre of the sphere is hidden only when the near half of the sphere is
// drawn: seen from inside, only the far half would be, behind the square.
void tst_Sphere::isSeenFromOutsideWithBackFacesCulled()
{
    QFETCH(int, rings);
    QFETCH(int, frontFace);
    QFETCH(bool, sphereInFront);

    ShaderProgram flat;
    QVERIFY(flat.addShaderFromSourceCode(ShaderStage::Vertex, testsupport::passThroughVertexShader()));
    QVERIFY(flat.addShaderFromSourceCode(ShaderStage::Fragment, testsupport::flatFragmentShader(QColor(0, 255, 0))));
    QVERIFY2(flat.link(), qPrintable(flat.log()));

    const int size = 100;
    FramebufferObject frame(size, size, FramebufferObject::Depth);
    frame.bind();
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Four units over 100 pixels make 25 pixels a unit: the unit sphere covers pixels 25 to 75,
    // the square about 44 to 56, and pixel (2, 2) stays background. Larger z is nearer to the
    // viewer.
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    // Drawn before culling is enabled: its corners run counter-clockwise, so it would vanish in
    // the row with clockwise front faces.
    glRectf(-0.25f, -0.25f, 0.25f, 0.25f);

    glEnable(GL_CULL_FACE);
    glFrontFace(GLenum(frontFace));
    flat.bind();
    // Seen from outside, triangles such as {40, 80, 81} run clockwise. The near half must appear
    // in both 20-ring rows, so the result may not depend on the caller's front face.
    Sphere(1.0f, rings, 40).draw(&flat);
    flat.release();
    // Read before the reset below, to check at the end that draw() left the caller's setting in
    // place.
    GLint frontFaceAfter = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFaceAfter);
    // State is put back before the checks, because a failing check returns at once and the next
    // row uses the same context.
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    frame.release();
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));

    const QImage image = frame.toImage();
    const QRgb centre = image.pixel(size / 2, size / 2);
    const QRgb expected = sphereInFront ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
    QVERIFY2(testsupport::closeTo(centre, expected), qPrintable(QColor(centre).name()));
    QVERIFY(testsupport::closeTo(image.pixel(2, 2), qRgb(0, 0, 0)));
    QCOMPARE(frontFaceAfter, frontFace);
}

QTEST_MAIN(tst_Sphere)
#include "tst_sphere.moc"
