/*
 * Builds light and material records from plain arrays, has them load their values into OpenGL, and
 * reads the GL state back to compare it with those arrays. All tests share one widget's context
 * and one GL light, so each starts by resetting that light and the model-view matrix. The matrix
 * matters because the GL transforms a light's position and spot direction when they are loaded.
 * Two tests overwrite the arrays after construction to show that the records hold copies.
 */
#include "object.h"
#include "testsupport.h"

#include "glcompat.h"
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <cmath>

// The light and material records, read back from the GL state they load.
class tst_Records : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: initTestCase() once before the tests, cleanupTestCase()
    // once after them, and init() before each test and each data row.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void activateLoadsTheWholeLight_data();
    void activateLoadsTheWholeLight();
    void deactivateKeepsTheParameters();
    void positionAndSpotDirectionTakeTheModelView();
    void lightKeepsItsOwnCopies();
    void applyLoadsBothFaces();
    void materialKeepsItsOwnCopies();

private:
    // Supplies the GL context for all tests; created in initTestCase() and deleted in
    // cleanupTestCase().
    GLViewport* widget = nullptr;
};

namespace {

using Floats = QVector<float>;

// The records and the helpers below must use the same light, or the tests would read state that no
// record had loaded.
const GLenum light = GL_LIGHT2;

// The constructor arguments of one light, in arrays the test may change afterwards.
struct LightValues {
    // The four arrays differ from each other, as do the scalars, so a parameter loaded under the
    // wrong name shows up.
    float ambient[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    float diffuse[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    float specular[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    float position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    float spotDirection[3] = {0.0f, -1.0f, 0.0f};
    float spotExponent = 8.0f;
    float spotCutoff = 45.0f;
    float constantAttenuation = 1.5f;
    float linearAttenuation = 0.25f;
    float quadraticAttenuation = 0.125f;

    // The caller owns the new record; the tests hold it in a QScopedPointer.
    LightClass* makeLight()
    {
        return new LightClass(light, ambient, diffuse, specular, position, spotDirection, spotExponent,
                              spotCutoff, constantAttenuation, linearAttenuation, quadraticAttenuation);
    }

    // Puts -7 into the arrays, a value none of them starts with, so a record that kept pointers to
    // them would give itself away. The single floats are left alone.
    void overwrite()
    {
        for (float* array : {ambient, diffuse, specular, position})
            std::fill(array, array + 4, -7.0f);
        std::fill(spotDirection, spotDirection + 3, -7.0f);
    }
};

struct MaterialValues {
    float ambient[4] = {0.1f, 0.15f, 0.2f, 1.0f};
    float diffuse[4] = {0.6f, 0.5f, 0.4f, 0.75f};
    float specular[4] = {0.3f, 0.3f, 0.9f, 1.0f};
    float emission[4] = {0.05f, 0.0f, 0.1f, 1.0f};
    float shininess = 42.0f;

    Material* makeMaterial() { return new Material(ambient, diffuse, specular, emission, shininess); }

    void overwrite()
    {
        for (float* array : {ambient, diffuse, specular, emission})
            std::fill(array, array + 4, 0.0f);
    }
};

Floats floats(const float* values, int count)
{
    // Comparing vectors tests elements with ==, whereas QCOMPARE on two single floats allows a
    // small difference.
    return Floats(values, values + count);
}

Floats lightParameter(GLenum name, int count)
{
    // The query may write four floats whatever the count, so the buffer has four and is cut down
    // afterwards. If the GL rejected the query, the -1 values would remain and the comparison
    // would fail.
    Floats values(4, -1.0f);
    glGetLightfv(light, name, values.data());
    values.resize(count);
    return values;
}

// The face must be GL_FRONT or GL_BACK: the GL sets both faces in one call but reads them only one
// at a time.
Floats materialParameter(GLenum face, GLenum name, int count)
{
    Floats values(4, -1.0f);
    glGetMaterialfv(face, name, values.data());
    values.resize(count);
    return values;
}

// Loads other values into every parameter of the light, keeping it enabled or not.
void scrambleLight()
{
    const float other[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_POSITION, GL_SPOT_DIRECTION})
        glLightfv(light, name, other);
    glLightf(light, GL_SPOT_EXPONENT, 0.0f);
    // 180 is the only cutoff allowed above 90, and it differs from the 45 in LightValues.
    glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    for (GLenum name : {GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION})
        glLightf(light, name, 0.0f);
}

// With the identity model-view, the GL holds exactly these values.
void verifyLightHolds(const LightValues& values)
{
    QCOMPARE(lightParameter(GL_AMBIENT, 4), floats(values.ambient, 4));
    QCOMPARE(lightParameter(GL_DIFFUSE, 4), floats(values.diffuse, 4));
    QCOMPARE(lightParameter(GL_SPECULAR, 4), floats(values.specular, 4));
    QCOMPARE(lightParameter(GL_POSITION, 4), floats(values.position, 4));
    QCOMPARE(lightParameter(GL_SPOT_DIRECTION, 3), floats(values.spotDirection, 3));
    // A single value is wrapped in a vector to get the same exact comparison as the arrays.
    QCOMPARE(lightParameter(GL_SPOT_EXPONENT, 1), Floats{values.spotExponent});
    QCOMPARE(lightParameter(GL_SPOT_CUTOFF, 1), Floats{values.spotCutoff});
    QCOMPARE(lightParameter(GL_CONSTANT_ATTENUATION, 1), Floats{values.constantAttenuation});
    QCOMPARE(lightParameter(GL_LINEAR_ATTENUATION, 1), Floats{values.linearAttenuation});
    QCOMPARE(lightParameter(GL_QUADRATIC_ATTENUATION, 1), Floats{values.quadraticAttenuation});
}

void verifyMaterialHolds(const MaterialValues& values)
{
    // The GL keeps a material for each face, so a record that loaded only the front would fail on
    // the second pass.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        QCOMPARE(materialParameter(face, GL_AMBIENT, 4), floats(values.ambient, 4));
        QCOMPARE(materialParameter(face, GL_DIFFUSE, 4), floats(values.diffuse, 4));
        QCOMPARE(materialParameter(face, GL_SPECULAR, 4), floats(values.specular, 4));
        QCOMPARE(materialParameter(face, GL_EMISSION, 4), floats(values.emission, 4));
        QCOMPARE(materialParameter(face, GL_SHININESS, 1), Floats{values.shininess});
    }
}

} // namespace

void tst_Records::initTestCase()
{
    widget = new GLViewport;
    widget->resize(64, 64);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget, testsupport::deadline()));
    // The context stays current from here on; the tests call the GL without asking for it again.
    widget->makeCurrent();
}

void tst_Records::cleanupTestCase()
{
    delete widget;
}

void tst_Records::init()
{
    glMatrixMode(GL_MODELVIEW);
    // Under the identity matrix, position and spot direction are read back just as they were
    // passed in.
    glLoadIdentity();
    // Starts the light switched off, so finding it enabled later is the work of Activate().
    glDisable(light);
    // While this is enabled, the current colour overrides some material parameters, which would
    // disturb the values read back.
    glDisable(GL_COLOR_MATERIAL);
    scrambleLight();
}

void tst_Records::activateLoadsTheWholeLight_data()
{
    QTest::addColumn<int>("earlierActivations");
    QTest::addColumn<bool>("deactivateAndScramble");
    QTest::newRow("once") << 0 << false;
    QTest::newRow("twice in a row, as once") << 1 << false;
    // Fails for a record that loads its parameters on the first activation only.
    QTest::newRow("again after Deactivate and other values") << 1 << true;
}

void tst_Records::activateLoadsTheWholeLight()
{
    QFETCH(int, earlierActivations);
    QFETCH(bool, deactivateAndScramble);
    LightValues values;
    QScopedPointer<LightClass> record(values.makeLight());
    for (int n = 0; n < earlierActivations; ++n)
        record->Activate();
    if (deactivateAndScramble) {
        record->Deactivate();
        scrambleLight();
    }

    record->Activate();

    QVERIFY(glIsEnabled(light));
    verifyLightHolds(values);
    // Reports an error raised by the calls above, even if the values read back were right.
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_Records::deactivateKeepsTheParameters()
{
    LightValues values;
    QScopedPointer<LightClass> record(values.makeLight());
    record->Activate();
    record->Deactivate();
    QVERIFY(!glIsEnabled(light));
    // Since init() loaded other values, a match shows that Activate() set them and that
    // Deactivate() only switched the light off.
    verifyLightHolds(values);
}

// The GL stores the position and spot direction in eye coordinates, as of the call.
void tst_Records::positionAndSpotDirectionTakeTheModelView()
{
    LightValues values;
    QScopedPointer<LightClass> record(values.makeLight());
    // The last call acts first: (1, 2, 3) is rotated to (-2, 1, 3) and then moved to (8, 1, 3).
    // The direction (0, -1, 0) turns into (1, 0, 0) and is not moved, as a translation does not
    // affect directions.
    glTranslatef(10.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f); // (x, y, z) -> (-y, x, z)
    record->Activate();
    // Resetting the matrix before the read shows that the stored values were fixed when Activate()
    // ran.
    glLoadIdentity();

    const Floats position = lightParameter(GL_POSITION, 4);
    const Floats direction = lightParameter(GL_SPOT_DIRECTION, 3);
    const Floats expectedPosition{8.0f, 1.0f, 3.0f, 1.0f};
    const Floats expectedDirection{1.0f, 0.0f, 0.0f};
    // A tolerance is needed because the sine and cosine of the rotation are rounded.
    for (int k = 0; k < 4; ++k)
        QVERIFY2(std::fabs(position[k] - expectedPosition[k]) < 1e-5f, qPrintable(QString::number(k)));
    for (int k = 0; k < 3; ++k)
        QVERIFY2(std::fabs(direction[k] - expectedDirection[k]) < 1e-5f, qPrintable(QString::number(k)));
}

void tst_Records::lightKeepsItsOwnCopies()
{
    LightValues values;
    // A second set with the same defaults, which overwrite() does not touch, serves as the
    // reference.
    const LightValues original;
    QScopedPointer<LightClass> record(values.makeLight());
    values.overwrite();

    QCOMPARE(floats(record->ambient, 4), floats(original.ambient, 4));
    QCOMPARE(floats(record->spotDirection, 3), floats(original.spotDirection, 3));
    // Activating after the overwrite checks what reaches the GL, not just the record's fields.
    record->Activate();
    verifyLightHolds(original);
}

void tst_Records::applyLoadsBothFaces()
{
    const float other[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Clears both faces first, so that values left by an earlier test cannot pass for the work of
    // Apply().
    for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION})
        glMaterialfv(GL_FRONT_AND_BACK, name, other);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    MaterialValues values;
    QScopedPointer<Material> record(values.makeMaterial());

    record->Apply();

    verifyMaterialHolds(values);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_Records::materialKeepsItsOwnCopies()
{
    MaterialValues values;
    const MaterialValues original;
    QScopedPointer<Material> record(values.makeMaterial());
    // Changes the arrays between construction and Apply(), the moment when a record holding
    // pointers would pick up zeros.
    values.overwrite();

    QCOMPARE(floats(record->diffuse, 4), floats(original.diffuse, 4));
    record->Apply();
    verifyMaterialHolds(original);
}

QTEST_MAIN(tst_Records)
#include "tst_records.moc"
