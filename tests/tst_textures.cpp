/*
 * Loads images through the real application window and checks what the GL context then holds. Test
 * images and shaders are written into a working folder first, because the window loads them as it
 * starts; the textures are then read back from the GL, the compile output pane is read for load
 * failures, or a drawn frame is sampled. Later loads go through the GL widget's own methods, so
 * its texture names and the pane's marked lines are the state these checks share. GL queries made
 * directly here need the widget's context current.
 */
#include "glwidget.h"
#include "mainwindow.h"
#include "testsupport.h"

#include <QTextEdit>
#include <QtTest>

#include <vector>

using namespace testsupport;

namespace {

// A picture whose rows, from the top, have the given colours.
QImage rowsImage(int width, const QList<QColor>& rows)
{
    QImage image(width, rows.size(), QImage::Format_RGB32);
    // QImage counts y from the top, so rows[0] becomes the top row. A row has one colour across
    // its whole width, which lets a check sample any column.
    for (int y = 0; y < rows.size(); ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, rows[y].rgb());
    }
    return image;
}

// Fits only names that yield a single value, since the GL writes as many integers as the name has.
// The clear colour has four and is read into an array instead. A query that fails leaves value
// untouched and so reads as 0.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// An error stays recorded until it is read, and one call may not clear them all, so the loop reads
// until none is left. Call it with a context current, before the step whose own errors are to be
// checked.
void drainGlErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

// The 2D texture and the cube map as the GL holds them after a load, and the fixed state.
class tst_Textures : public QObject
{
    Q_OBJECT

private slots:
    void stateAfterLoading();
    void picture2DBottomRowFirst();
    void cubeFacesOnTheirTargetsTopRowFirst();
    // Qt Test runs a slot ending in _data first to fill a table, then runs the slot of the same
    // name once for each row.
    void suffixlessPathFindsTheFile_data();
    void suffixlessPathFindsTheFile();
    void repeatedPicksLeaveTwoTextures();
    void imageThatDoesNotLoadIsNamed_data();
    void imageThatDoesNotLoadIsNamed();
    void reloadedTextureHasItsOwnLines_data();
    void reloadedTextureHasItsOwnLines();
    void eachFrameBindsThe2DTextureOnUnit1();
};

// After a load unit 0 is active with the cube map bound, unit 1 holds the 2D texture, both
// targets are off, and the frames' fixed state is set.
void tst_Textures::stateAfterLoading()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    QVERIFY(dir.save("textures/picture.png", solidImage(4, 2, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::blue));
    ShownWindow window("pair", "textures/picture.png", "textures/sky");
    QVERIFY(window.isShown());
    GLWidget* glWidget = window.glWidget;

    // The window has already loaded once by starting. Errors from that are drained and the load is
    // run again, so that the check after it speaks for this one call, and the state below is that
    // of a repeated load.
    glWidget->makeCurrent();
    drainGlErrors();
    glWidget->initShaderAndTextures();
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));

    // Read this before the glActiveTexture calls below change it. Texture bindings and the enabled
    // state of texture targets belong to the active unit, so the two cube map checks look at unit
    // 0 and those after the switch at unit 1.
    QCOMPARE(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    QCOMPARE(GLuint(integer(GL_TEXTURE_BINDING_CUBE_MAP)), glWidget->cubeTexture);
    QVERIFY(!glIsEnabled(GL_TEXTURE_CUBE_MAP));
    glActiveTexture(GL_TEXTURE1);
    QCOMPARE(GLuint(integer(GL_TEXTURE_BINDING_2D)), glWidget->texture2D);
    QVERIFY(!glIsEnabled(GL_TEXTURE_2D));

    QVERIFY(glIsEnabled(GL_CULL_FACE));
    QVERIFY(glIsEnabled(GL_DEPTH_TEST));
    QVERIFY(glIsEnabled(GL_COLOR_MATERIAL));
    QCOMPARE(integer(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
    QCOMPARE(integer(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
    QCOMPARE(integer(GL_CULL_FACE_MODE), GL_BACK);
    QCOMPARE(integer(GL_DEPTH_FUNC), GL_LESS);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    QCOMPARE(QVector<GLfloat>(clear, clear + 4), QVector<GLfloat>({0.2f, 0.2f, 0.2f, 1.0f}));

    // Filters and wrap modes are set for a cube map as a whole, but its images belong to the six
    // faces, so a level query must name a face. A 2D texture uses one target for both.
    const std::pair<GLenum, GLenum> levels[] = {{GL_TEXTURE_2D, GL_TEXTURE_2D},
                                                {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X}};
    for (const auto& [binding, level] : levels) {
        // Parameter queries reach the texture bound on the active unit, so the unit must follow
        // the target.
        glActiveTexture(binding == GL_TEXTURE_2D ? GL_TEXTURE1 : GL_TEXTURE0);
        GLint value = 0;
        // GL_LINEAR reads level 0 alone, so the texture is usable without mipmaps. The GL's
        // default minifying filter would need them.
        for (GLenum parameter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
            glGetTexParameteriv(binding, parameter, &value);
            QCOMPARE(value, GL_LINEAR);
        }
        // Clamping keeps linear filtering at an edge from blending in texels of the opposite edge,
        // as the default repeat mode would.
        for (GLenum parameter : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) {
            glGetTexParameteriv(binding, parameter, &value);
            QCOMPARE(value, GL_CLAMP_TO_EDGE);
        }
        // Three components: the picture's alpha is not kept.
        glGetTexLevelParameteriv(level, 0, GL_TEXTURE_ALPHA_SIZE, &value);
        QCOMPARE(value, 0);
        glGetTexLevelParameteriv(level, 0, GL_TEXTURE_RED_SIZE, &value);
        QCOMPARE(value, 8);
    }
    QVERIFY(paneText(glWidget->window->compileOutput).contains(linkOK));
}

// The GL takes the first row of a 2D image as the bottom one, so a picture must be turned over to
// appear upright. Level row 0 must hold rows[3], yellow, and level row 3 must hold rows[0], red.
void tst_Textures::picture2DBottomRowFirst()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    const QList<QColor> rows = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    QVERIFY(dir.save("textures/picture.png", rowsImage(3, rows)));
    // No file is written for the cube prefix: the 2D level can be checked without a cube map.
    ShownWindow window("pair", "textures/picture.png", "textures/none");
    QVERIFY(window.isShown());
    window.glWidget->makeCurrent();

    const QImage level = texture2DLevel(window.glWidget);
    QCOMPARE(level.size(), QSize(3, 4));
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(QColor(level.pixel(1, row)), rows[rows.size() - 1 - row]);
}

// Cube map faces are addressed from their top row down, unlike a 2D picture, so level row 0 must
// be the image's top row.
void tst_Textures::cubeFacesOnTheirTargetsTopRowFirst()
{
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    const QColor tops[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    for (int i = 0; i < 6; ++i) {
        // The top colour differs from face to face, which shows up swapped targets. White at the
        // bottom is no face's top colour, so a face turned over would read white in row 0.
        const QImage face = rowsImage(4, {tops[i], tops[i], Qt::black, Qt::white});
        QVERIFY(dir.save(QByteArray("textures/sky") + cubeFaces[i].suffix + ".png", face));
    }
    ShownWindow window("pair", "textures/none", "textures/sky");
    QVERIFY(window.isShown());
    window.glWidget->makeCurrent();

    for (int i = 0; i < 6; ++i) {
        const QImage level = cubeFaceLevel(window.glWidget, cubeFaces[i].target);
        QCOMPARE(level.size(), QSize(4, 4));
        QCOMPARE(QColor(level.pixel(2, 0)), tops[i]);
        QCOMPARE(QColor(level.pixel(2, 3)), QColor(Qt::white));
    }
}

void tst_Textures::suffixlessPathFindsTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("png") << QByteArray("textures/picture.png") << QColor(0, 0, 255);
    QTest::newRow("jpg") << QByteArray("textures/picture.jpg") << QColor(200, 100, 50);
}

// A 2D name picked from the catalogue has no suffix; the image loader finds the file.
void tst_Textures::suffixlessPathFindsTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, colour);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    QVERIFY(dir.save(file, solidImage(8, 8, colour)));
    ShownWindow window("pair", "textures/picture", "textures/none");
    QVERIFY(window.isShown());
    window.glWidget->makeCurrent();

    const QImage level = texture2DLevel(window.glWidget);
    QCOMPARE(level.size(), QSize(8, 8));
    // JPEG is lossy, so the colour may come back slightly changed; a tolerance of 8 allows for
    // that.
    QVERIFY2(closeTo(level.pixel(4, 4), colour.rgb(), 8), qPrintable(QColor(level.pixel(4, 4)).name()));
}

// Each pick makes new textures and deletes the previous ones; the frame samples the last pick.
void tst_Textures::repeatedPicksLeaveTwoTextures()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/pair.vs", passThroughVertexShader()));
    // Samples one fixed point, so the colour drawn depends on the 2D texture alone and not on the
    // position in the frame.
    QVERIFY(dir.write("shaders/pair.fs", "uniform sampler2D Tex2D;\n"
                                         "void main()\n{\n    gl_FragColor = texture2D(Tex2D, vec2(0.5));\n}\n"));
    QVERIFY(dir.save("textures/red.png", solidImage(4, 4, Qt::red)));
    QVERIFY(dir.save("textures/green.png", solidImage(4, 4, Qt::green)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::blue));
    ShownWindow window("pair", "textures/red.png", "textures/sky");
    QVERIFY(window.isShown());
    GLWidget* glWidget = window.glWidget;

    // A set, because the GL may hand out a deleted name again; counting names per pick could then
    // count one live texture several times.
    QSet<GLuint> seen{glWidget->texture2D, glWidget->cubeTexture};
    // Even picks are green and odd ones red. The last pick is 199, so the frame read at the end
    // must be red.
    for (int pick = 0; pick < 200; ++pick) {
        *glWidget->tex2DPath = pick % 2 ? "textures/red.png" : "textures/green.png";
        glWidget->initShaderAndTextures();
        seen << glWidget->texture2D << glWidget->cubeTexture;
    }
    glWidget->makeCurrent();
    // A texture left undeleted by some pick would still be live under its name and raise the count
    // above the current pair.
    int live = 0;
    for (GLuint name : seen)
        live += glIsTexture(name) ? 1 : 0;
    QCOMPARE(live, 2);
    QVERIFY(glIsTexture(glWidget->texture2D));
    QVERIFY(glIsTexture(glWidget->cubeTexture));

    QVERIFY(closeTo(centrePixel(glWidget), qRgb(255, 0, 0)));
}

void tst_Textures::imageThatDoesNotLoadIsNamed_data()
{
    QTest::addColumn<QByteArray>("tex2D");      // start-up argument
    QTest::addColumn<QByteArray>("cubePrefix"); // start-up argument
    QTest::addColumn<QString>("choice");        // a 2D name chosen after the start, or none
    QTest::addColumn<QStringList>("lines");     // the load lines, after the build's lines

    // The path in a line shows how it was tried: a start-up argument is used as given, as with
    // marble, while a name chosen later gets the textures folder in front, so junk becomes
    // textures/junk.
    const QString noFile = "No such file or directory";
    QTest::newRow("2D start-up argument naming no file")
        << QByteArray("marble") << QByteArray("textures/sky") << QString()
        << QStringList{"Cannot load marble: " + noFile};
    QTest::newRow("one cube face missing")
        << QByteArray("textures/red.png") << QByteArray("textures/holed") << QString()
        << QStringList{"Cannot load textures/holed_up.png: " + noFile};
    QTest::newRow("a folder named like an image")
        << QByteArray("textures/folder.png") << QByteArray("textures/sky") << QString()
        << QStringList{"Cannot load textures/folder.png: Not a regular file"};
    QTest::newRow("2D choice that is no image")
        << QByteArray("textures/red.png") << QByteArray("textures/sky") << QString("junk")
        << QStringList{"Cannot load textures/junk: Unsupported image format"};
}

// Each image that does not load adds its line after the build's lines, the path as it was tried;
// a rebuild keeps the lines, since the textures stay as they were loaded.
void tst_Textures::imageThatDoesNotLoadIsNamed()
{
    QFETCH(QByteArray, tex2D);
    QFETCH(QByteArray, cubePrefix);
    QFETCH(QString, choice);
    QFETCH(QStringList, lines);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    QVERIFY(dir.save("textures/red.png", solidImage(4, 4, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::white));
    QVERIFY(writeSolidCubeMap(dir, "holed", Qt::white));
    // The map was written whole, so exactly one of its faces fails and one line is expected.
    QVERIFY(dir.remove("textures/holed_up.png"));
    QVERIFY(dir.mkdir("textures/folder.png"));
    QVERIFY(dir.write("textures/junk.png", "not a picture at all, though its name says so"));
    ShownWindow window("pair", tex2D.constData(), cubePrefix.constData());
    QVERIFY(window.isShown());
    // The start-up picture loads without a line, so the line expected here can come only from the
    // choice.
    if (!choice.isEmpty())
        window.changeTex2DHandle(choice);

    // The pattern covers the order, with the three build entries first and then one loadFailed
    // entry per expected line. The exact wording is compared separately below.
    QStringList expected = paneOf({fragmentOK, vertexOK, linkOK});
    for (int i = 0; i < lines.size(); ++i)
        expected << loadFailed;
    // The first pass checks the pane after the load, the second after the rebuild at the end of
    // the first.
    for (int pass = 0; pass < 2; ++pass) {
        QVERIFY2(panePattern(expected).match(paneText(window.compileOutput)).hasMatch(),
                 qPrintable(paneText(window.compileOutput)));
        QStringList shown;
        // Failed loads are picked out by the mark on their text block rather than by their
        // wording, so build messages cannot be mistaken for them.
        for (QTextBlock block = window.compileOutput->document()->begin(); block.isValid(); block = block.next()) {
            if (PaneMark::of(block).role == PaneMark::Role::LoadFailed)
                shown << block.text();
        }
        QCOMPARE(shown, lines);
        window.glWidget->reloadShader();
    }
}

void tst_Textures::reloadedTextureHasItsOwnLines_data()
{
    QTest::addColumn<bool>("cube");       // the cube map is reloaded, else the 2D texture
    QTest::addColumn<bool>("writeFile");  // the missing file is written before the reloads
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("2D file written") << false << true << QStringList{};
    QTest::newRow("2D file still missing") << false << false << QStringList{"Cannot load textures/late.png: No such file or directory"};
    QTest::newRow("cube face written") << true << true << QStringList{};
    QTest::newRow("cube face still missing")
        << true << false << QStringList{"Cannot load textures/sky_up.png: No such file or directory"};
}

// A texture reloaded on its own (its file changed on disk) replaces its own load lines, which the
// next build shows; the other texture's lines stay.
void tst_Textures::reloadedTextureHasItsOwnLines()
{
    QFETCH(bool, cube);
    QFETCH(bool, writeFile);
    QFETCH(QStringList, lines);

    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(writeFlatShaderPair(dir, "pair", Qt::red));
    QVERIFY(dir.save("textures/red.png", solidImage(4, 4, Qt::red)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::white));
    QByteArray missing = cube ? "textures/sky_up.png" : "textures/late.png";
    // The cube map was written with all its faces, so one must be removed; the 2D file has not
    // been written at all and needs nothing.
    QVERIFY(!cube || dir.remove(missing));
    ShownWindow window("pair", cube ? "textures/red.png" : "textures/late.png", "textures/sky");
    QVERIFY(window.isShown());

    // The window started without the file, so a failure line exists already. Writing the file only
    // now means the reload must also take that line away.
    if (writeFile)
        QVERIFY(dir.save(missing, solidImage(4, 4, Qt::white)));
    // Two reloads show that lines are replaced and not added: with the file still missing, the
    // start and both reloads fail, yet one line is expected and not three.
    for (int reload = 0; reload < 2; ++reload)
        cube ? window.glWidget->reloadCubeMap() : window.glWidget->reloadTexture2D();
    // The pane is read only after a build, since that is what shows the reloaded texture's lines.
    window.glWidget->reloadShader();
    QStringList shown;
    for (QTextBlock block = window.compileOutput->document()->begin(); block.isValid(); block = block.next()) {
        if (PaneMark::of(block).role == PaneMark::Role::LoadFailed)
            shown << block.text();
    }
    QCOMPARE(shown, lines);
}

// A frame draws with its own 2D texture on unit 1, whatever other GL code left bound there.
void tst_Textures::eachFrameBindsThe2DTextureOnUnit1()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    QVERIFY(dir.write("shaders/textured.vs", passThroughVertexShader()));
    QVERIFY(dir.write("shaders/textured.fs", texturedFragmentShader()));
    QVERIFY(dir.save("textures/green.png", solidImage(4, 4, Qt::green)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::blue));
    ShownWindow window("textured", "textures/green.png", "textures/sky");
    QVERIFY(window.isShown());

    window.glWidget->makeCurrent();
    GLuint other = 0;
    glGenTextures(1, &other);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, other);
    // RGBA8888 stores its bytes in the order red, green, blue, alpha on any machine, which is what
    // GL_RGBA with GL_UNSIGNED_BYTE reads.
    const QImage red = solidImage(1, 1, Qt::red).convertToFormat(QImage::Format_RGBA8888);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.constBits());
    // The red texture is still bound on unit 1 here, so the expected colour without red appears
    // only if the frame binds its own texture.
    const QRgb centre = centrePixel(window.glWidget);
    // The texture name belongs to this widget's context, which is made current again before the
    // name is deleted.
    window.glWidget->makeCurrent();
    glDeleteTextures(1, &other);
    // Green from the 2D texture, blue from the cube map.
    QVERIFY2(closeTo(centre, qRgb(0, 255, 255)), qPrintable(colourName(centre)));
}

// QTEST_MAIN supplies the main function that runs the slots. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_Textures)
#include "tst_textures.moc"
