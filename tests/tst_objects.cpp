// The "Object:" box and the C key over the objects built in and the models of models/: what is
// listed, what is drawn (read back from real frames), the lines of the pane, loads that are no
// longer wanted, the models kept, the folder followed, and --object on the real program.

#include "model.h"
#include "modelchoice.h"
#include "modelfixtures.h"
#include "modelloader.h"
#include "programwindow.h"
#include "testsupport.h"

#include <QComboBox>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace modelfixtures;

namespace {

// The "flat" pair that init() writes paints in this colour, so counting red pixels measures how
// much of a frame the object covers.
const QRgb red = qRgb(255, 0, 0);
const QRgb clearColour = qRgb(51, 51, 51);

// A pair that paints what the vertex stage passes on as the front colour.
bool writeColourPair(const WorkDir& dir, const char* name, const QByteArray& colour)
{
    // The colour is pasted in as GLSL source, so it has to be an expression of type vec4, such as
    // "gl_Color" or "vec4(gl_Normal * 0.5 + 0.5, 1.0)".
    const QByteArray vertex = "void main()\n{\n    gl_FrontColor = " + colour + ";\n    gl_Position = ftransform();\n}\n";
    const QByteArray fragment = "void main()\n{\n    gl_FragColor = gl_Color;\n}\n";
    return dir.write(QByteArray("shaders/") + name + ".vs", vertex)
        && dir.write(QByteArray("shaders/") + name + ".fs", fragment);
}

// One triangle round the origin in the z = 0 plane, each corner with the same colour and texture
// coordinate, wound as `clockwise` says seen from +z, where the camera is.
QByteArray plyMarker(bool clockwise, bool colour, bool texCoord)
{
    // The properties are declared in the order in which the loop below writes the values of a
    // corner: position, colour, texture coordinate. A change to one has to be made in the other,
    // or the numbers are read as the wrong property.
    QByteArray text = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    if (colour)
        text += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    if (texCoord)
        text += "property float s\nproperty float t\n";
    text += "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    for (const char* corner : {"-1 -1 0", "1 -1 0", "0 1 0"}) {
        text += corner;
        // As fractions of 255 these are 0.2, 0.6 and 0.8. The first two equal the texture
        // coordinate below, so both attributes give 51 and 153 once painted.
        if (colour)
            text += " 51 153 204";
        if (texCoord)
            text += " 0.2 0.6";
        text += '\n';
    }
    // Corners 0, 1, 2 run lower left, lower right, top, which is counter-clockwise seen from +z.
    // Swapping the last two turns the face round without moving a corner.
    return text + (clockwise ? "3 0 2 1\n" : "3 0 1 2\n");
}

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Qt Test runs init() and cleanup() round each data row, so a row has a working folder of its own.
// Tests write their shaders and models there first, then call start(), pick objects with
// chooseInBox() or the C key, and wait with waitUntilDrawn() before they read the frame or the
// pane. Relative paths such as "models/a.obj" work because the folder is also the current
// directory of the test.
class tst_Objects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxListsTheObjectsThenTheModels_data();
    void boxListsTheObjectsThenTheModels();
    void cCyclesThroughTheBoxsList();
    void modelAppearsWhereTheCubeDoes();
    void shaderSeesTheModelsAttributes_data();
    void shaderSeesTheModelsAttributes();
    void failedLoadKeepsTheObjectDrawn_data();
    void failedLoadKeepsTheObjectDrawn();
    void loadNoLongerWantedIsDropped();
    void loaderDeliversOnlyTheLastRequest();
    void recentModelsComeBackWithoutLoading();
    void boxFollowsTheFolder();
    void objectArgumentStartsOnIt_data();
    void objectArgumentStartsOnIt();
    void renderCommandDrawsAModel();

private:
    // Call it after the files are written, so that the window finds them when it is made. Returns
    // whether the window came up, for the caller to verify.
    bool start(const char* shader = "flat");
    bool waitUntilDrawn(const QString& name);
    QString lastPaneLine() const;
    QComboBox* objectBox() const { return window->findChild<QComboBox*>("objectBox"); }
    // Chooses an item in the box as a user does.
    void chooseInBox(const QString& name);

    // Declared before the window so that it is destroyed after it: the files outlive the window
    // that reads them.
    std::unique_ptr<WorkDir> dir;
    // Null until start() is called. The tests of the loader alone and of the real program never
    // call it, and so must not use the helpers that reach through it.
    std::unique_ptr<ShownWindow> window;
};

void tst_Objects::init()
{
    // A check that fails in init() makes Qt Test skip the test function for that row, so no test
    // runs without its folder and the "flat" pair.
    dir = std::make_unique<WorkDir>();
    QVERIFY2(dir->isValid(), qPrintable(dir->errorString()));
    QVERIFY(writeFlatShaderPair(*dir, "flat", Qt::red));
}

void tst_Objects::cleanup()
{
    // The window goes first, while the folder it works in still exists. This also runs after a
    // failed test, when the window may never have been made; reset() on a null pointer does
    // nothing.
    window.reset();
    dir.reset();
}

bool tst_Objects::start(const char* shader)
{
    window = std::make_unique<ShownWindow>(shader);
    return window->isShown();
}

bool tst_Objects::waitUntilDrawn(const QString& name)
{
    // Both conditions are needed: the name alone could match while another load is under way, and
    // the end of loading alone would also be met by a load that failed. qWaitFor runs the event
    // loop, which lets results arrive, and gives false at the deadline.
    return QTest::qWaitFor([&] { return window->objectChoice->drawn() == name && !window->objectChoice->isLoading(); },
                           deadline());
}

QString tst_Objects::lastPaneLine() const
{
    // The last block is the newest line only as long as the text does not end in a line break,
    // which would leave an empty block after it.
    return window->compileOutput->document()->lastBlock().text();
}

void tst_Objects::chooseInBox(const QString& name)
{
    QComboBox* box = objectBox();
    const int index = box->findText(name);
    // A failure here is recorded but returns from this helper only. The calling test goes on with
    // the item unchanged.
    QVERIFY2(index >= 0, qPrintable(name));
    box->setCurrentIndex(index);
    // Setting the index from code does not emit textActivated, which Qt keeps for a choice made by
    // the user, so it is emitted by hand.
    emit box->textActivated(name);
}

void tst_Objects::boxListsTheObjectsThenTheModels_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QStringList>("models");

    QTest::newRow("no models folder") << false << QStringList{};
    // The order ignores case, which puts Bunny before knot, and compares digits as numbers, which
    // puts wave2 before wave10. A plain comparison of characters would put wave10 first.
    QTest::newRow("models of every kind, sorted as people sort")
        << true << QStringList{"Bunny.PLY", "knot.obj", "link.obj", "scene.gltf", "wave2.stl", "wave10.stl"};
}

void tst_Objects::boxListsTheObjectsThenTheModels()
{
    QFETCH(bool, folder);
    QFETCH(QStringList, models);
    if (folder) {
        for (const QString& name : models) {
            // This name is made as a symbolic link below; writing it as a file would make
            // symlink() fail because the path exists.
            if (name != "link.obj")
                QVERIFY(dir->write(ModelFiles::path(name), "a model\n"));
        }
        // The target is resolved from the folder of the link, so it means models/knot.obj, while
        // the second path is relative to the current directory. A link to a readable model is
        // listed under its own name.
        QVERIFY(::symlink("knot.obj", "models/link.obj") == 0);
        // Not listed: a suffix Assimp does not read, a folder, a hidden file, a dangling link, a FIFO.
        QVERIFY(dir->write("models/notes.txt", "words\n"));
        QVERIFY(dir->mkdir("models/folder.obj"));
        QVERIFY(dir->write("models/.hidden.obj", "a model\n"));
        QVERIFY(::symlink("gone.obj", "models/dangling.obj") == 0);
        // Opening a FIFO for reading normally blocks until something writes to it, so taking it
        // for a model could hang a load.
        QVERIFY(::mkfifo("models/pipe.obj", 0600) == 0);
    }
    QVERIFY(start());
    QCOMPARE(itemsOf(objectBox()), QStringList({"cube", "sphere", "teapot"}) + models);
    QCOMPARE(objectBox()->currentText(), QString("cube"));
}

void tst_Objects::cCyclesThroughTheBoxsList()
{
    QVERIFY(dir->write("models/a.obj", boxObj(1, 0, 0, 0)));
    QVERIFY(dir->write("models/b.ply", plyMarker(false, false, false)));
    QVERIFY(start());
    // The widget's index is not the position in the box: the box lists cube, sphere, teapot, whose
    // indices are 1, 2 and 0. The models share one index. The steps begin after the cube, pass the
    // last model, wrap round to the cube and go one further.
    const struct {
        const char* name;
        int objectIndex;
    } steps[] = {{"sphere", 2}, {"teapot", 0}, {"a.obj", FrameScene::modelObject},
                 {"b.ply", FrameScene::modelObject}, {"cube", 1}, {"sphere", 2}};
    for (const auto& step : steps) {
        QTest::keyClick(window->glWidget, Qt::Key_C);
        QCOMPARE(objectBox()->currentText(), QString(step.name)); // at once, while it loads
        QVERIFY2(waitUntilDrawn(step.name), step.name);
        QCOMPARE(window->glWidget->objectIndex, step.objectIndex);
    }
}

// A box model of any size and place is drawn as the cube: the same pixels.
void tst_Objects::modelAppearsWhereTheCubeDoes()
{
    QVERIFY(dir->write("models/box.obj", boxObj(0.25f, 30, -7, 2)));
    QVERIFY(start());
    const QImage cube = redrawnFrame(window->glWidget);
    const int cubePixels = pixelsCloseTo(cube, red);
    // Guards the comparison below as well: its tolerance is a hundredth in whole numbers, so 1001
    // pixels allow a difference of at most 9, and fewer than 100 would allow none.
    QVERIFY(cubePixels > 1000);

    chooseInBox("box.obj");
    QVERIFY(waitUntilDrawn("box.obj"));
    const QImage model = redrawnFrame(window->glWidget);
    QVERIFY2(std::abs(pixelsCloseTo(model, red) - cubePixels) < cubePixels / 100,
             qPrintable(QString("%1 red pixels, the cube %2").arg(pixelsCloseTo(model, red)).arg(cubePixels)));
    QCOMPARE(centreOf(model), centreOf(cube));
    // Loaded again to learn the number of vertices, which depends on how the importer splits the
    // corners. The triangles are certain: six faces of two each.
    const ModelLoad expected = ModelFiles::load("models/box.obj");
    QCOMPARE(lastPaneLine(), QString("models/box.obj: 12 triangles, %1 vertices").arg(expected.mesh->vertices.size()));
}

void tst_Objects::shaderSeesTheModelsAttributes_data()
{
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("shaderColour"); // what the vertex stage paints
    QTest::addColumn<QRgb>("centre");

    QTest::newRow("vertex colour as gl_Color") << plyMarker(false, true, false) << QByteArray("gl_Color") << qRgb(51, 153, 204);
    QTest::newRow("no vertex colour: white") << plyMarker(false, false, false) << QByteArray("gl_Color") << qRgb(255, 255, 255);
    // The expected 51 and 153 also show that t is not flipped: 1 - 0.6 would give 102 for green.
    QTest::newRow("texture coordinate as gl_MultiTexCoord0")
        << plyMarker(false, false, true) << QByteArray("vec4(gl_MultiTexCoord0.st, 0.0, 1.0)") << qRgb(51, 153, 0);
    QTest::newRow("no texture coordinate: (0, 0)")
        << plyMarker(false, false, false) << QByteArray("vec4(gl_MultiTexCoord0.st, 0.0, 1.0)") << qRgb(0, 0, 0);
    // The file holds no normals. The face's own is (0, 0, 1), which the expression turns into
    // (0.5, 0.5, 1), or 128, 128, 255.
    QTest::newRow("the normal as gl_Normal") << plyMarker(false, false, false)
                                             << QByteArray("vec4(gl_Normal * 0.5 + 0.5, 1.0)") << qRgb(128, 128, 255);
    // Culling of back faces would leave the centre without the marker's colour.
    QTest::newRow("wound away from the eye: drawn all the same")
        << plyMarker(true, true, false) << QByteArray("gl_Color") << qRgb(51, 153, 204);
}

void tst_Objects::shaderSeesTheModelsAttributes()
{
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, shaderColour);
    QFETCH(QRgb, centre);
    QVERIFY(writeColourPair(*dir, "colour", shaderColour));
    QVERIFY(dir->write("models/marker.ply", model));
    QVERIFY(start("colour"));
    chooseInBox("marker.ply");
    QVERIFY(waitUntilDrawn("marker.ply"));
    // The triangle surrounds the origin and its corners carry equal values, so interpolation does
    // not change the colour at the centre.
    const QRgb drawn = centreOf(redrawnFrame(window->glWidget));
    // The tolerance takes up rounding: 0.5 becomes 127.5, which may be stored as 127 or 128.
    QVERIFY2(closeTo(drawn, centre, 2), qPrintable(colourName(drawn)));
}

void tst_Objects::failedLoadKeepsTheObjectDrawn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("line");

    QTest::newRow("only lines") << "lines.obj" << QByteArray("v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n")
                                << "models/lines.obj holds no triangles";
    QTest::newRow("a position that is not a number")
        << "nan.obj" << QByteArray("v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n") << "models/nan.obj has positions that are not numbers";
    // Empty contents mark this row for the test, which first writes a good box under the name and
    // later puts a folder in its place.
    QTest::newRow("turned into a folder after the listing") << "gone.obj" << QByteArray() << "Cannot load models/gone.obj: Is a directory";
}

void tst_Objects::failedLoadKeepsTheObjectDrawn()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, line);
    QVERIFY(dir->write("models/box.obj", boxObj(1, 0, 0, 0)));
    // The name has to be a regular file when the window starts, since a folder would not be listed
    // and could not be chosen.
    QVERIFY(dir->write(ModelFiles::path(name), contents.isEmpty() ? boxObj(1, 0, 0, 0) : contents));
    QVERIFY(start());
    chooseInBox("box.obj");
    QVERIFY(waitUntilDrawn("box.obj"));
    // Done once the box has listed the name, and with no wait before the choice below, so that the
    // item is still there to choose.
    if (contents.isEmpty()) {
        QVERIFY(dir->remove(ModelFiles::path(name)));
        QVERIFY(dir->mkdir(ModelFiles::path(name)));
    }

    chooseInBox(name);
    // waitUntilDrawn() would run to its deadline here, because the failing name never becomes the
    // one drawn. Only the end of loading can be waited for.
    QVERIFY(QTest::qWaitFor([&] { return !window->objectChoice->isLoading(); }, deadline()));
    QCOMPARE(lastPaneLine(), line);
    // The choice is undone everywhere: the object drawn, the text of the box and the widget's
    // model are those from before the failed load.
    QCOMPARE(window->objectChoice->drawn(), QString("box.obj"));
    QCOMPARE(objectBox()->currentText(), QString("box.obj"));
    QVERIFY(window->glWidget->model);
}

// A model chosen and then left before it is ready is never drawn.
void tst_Objects::loadNoLongerWantedIsDropped()
{
    QVERIFY(dir->write("models/a.obj", boxObj(1, 0, 0, 0)));
    QVERIFY(dir->write("models/b.ply", plyMarker(false, false, false)));
    QVERIFY(start());
    // Made after start(), so that nothing emitted while the window was set up is counted.
    QSignalSpy drawn(window->objectChoice, &ObjectChoice::drawnChanged);
    chooseInBox("a.obj");
    // Follows without a return to the event loop, so a.obj is left while its load is still
    // pending. The built-in object is drawn at once, as the next check shows without waiting.
    chooseInBox("sphere");
    QCOMPARE(window->glWidget->objectIndex, 2);
    chooseInBox("b.ply");
    QVERIFY(waitUntilDrawn("b.ply"));
    // Results come back in the order the loads ran: a.obj's would have come first.
    QCOMPARE(drawn.count(), 2);
    QCOMPARE(drawn.at(0).at(0).toString(), QString("sphere"));
    QCOMPARE(drawn.at(1).at(0).toString(), QString("b.ply"));
    QCOMPARE(lastPaneLine(), QString("models/b.ply: 1 triangles, 3 vertices"));
}

void tst_Objects::loaderDeliversOnlyTheLastRequest()
{
    for (const char* name : {"a.obj", "b.obj", "c.obj"})
        QVERIFY(dir->write(ModelFiles::path(name), boxObj(1, 0, 0, 0)));
    // Registered before the spy is made: a spy keeps arguments as QVariant, and queued signals
    // need the type as well.
    qRegisterMetaType<ModelLoad>();
    ModelLoader loader;
    QSignalSpy finished(&loader, &ModelLoader::finished);
    loader.load("a.obj");
    loader.load("b.obj");
    loader.load("c.obj");
    QVERIFY(loader.isLoading());
    QVERIFY(finished.wait(deadline()));
    // wait() returns at the first signal. Had a.obj or b.obj been delivered, it would stand at
    // index 0 in place of c.obj.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toString(), QString("c.obj"));
    QVERIFY(!loader.isLoading());

    // Cancelled: nothing comes, and the next load is delivered.
    loader.load("a.obj");
    loader.cancel();
    // Waiting for this load is what proves the cancelling: a result for a.obj would have been
    // counted before b.obj's, giving the second signal the wrong name.
    loader.load("b.obj");
    QVERIFY(finished.wait(deadline()));
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).toString(), QString("b.obj"));
}

// The current model and the two used before it are kept: choosing one of them draws it at once.
void tst_Objects::recentModelsComeBackWithoutLoading()
{
    const QStringList models{"a.obj", "b.obj", "c.obj", "d.obj"};
    for (const QString& name : models)
        QVERIFY(dir->write(ModelFiles::path(name), boxObj(1, 0, 0, 0)));
    QVERIFY(start());
    // Latest first, the models kept after this loop are d, c, b; loading d.obj pushed a.obj out.
    for (const QString& name : models) {
        chooseInBox(name);
        QVERIFY(waitUntilDrawn(name));
    }
    // Choosing kept models only reorders them, to b, d, c, then c, b, d, then d, c, b, so none is
    // dropped on the way.
    for (const QString name : {"b.obj", "c.obj", "d.obj"}) {
        chooseInBox(name);
        QVERIFY2(!window->objectChoice->isLoading(), qPrintable(name));
        QCOMPARE(window->objectChoice->drawn(), name);
    }
    // Has to load, and leaves a, d, c; b.obj is now the one dropped.
    chooseInBox("a.obj");
    QVERIFY(window->objectChoice->isLoading());
    QVERIFY(waitUntilDrawn("a.obj"));

    // With a built-in object drawn, the two models used last are kept.
    chooseInBox("teapot"); // kept: a.obj, d.obj
    // The teapot left room for two models only, so c.obj was dropped and has to load again, after
    // which c, a, d are kept.
    chooseInBox("c.obj");
    QVERIFY(window->objectChoice->isLoading());
    QVERIFY(waitUntilDrawn("c.obj"));
    chooseInBox("a.obj");
    QVERIFY(!window->objectChoice->isLoading());
}

void tst_Objects::boxFollowsTheFolder()
{
    QVERIFY(dir->write("models/b.obj", boxObj(1, 0, 0, 0)));
    QVERIFY(start());
    chooseInBox("b.obj");
    QVERIFY(waitUntilDrawn("b.obj"));

    QVERIFY(dir->write("models/a.obj", boxObj(1, 0, 0, 0)));
    // Three built-in objects and two models. The change of the folder is noticed through the event
    // loop, so the count is waited for. The new item goes in before b.obj and moves it down, yet
    // b.obj must stay current.
    QVERIFY(QTest::qWaitFor([&] { return objectBox()->count() == 5; }, deadline()));
    QCOMPARE(itemsOf(objectBox()), QStringList({"cube", "sphere", "teapot", "a.obj", "b.obj"}));
    QCOMPARE(objectBox()->currentText(), QString("b.obj"));

    // The model drawn stays listed while it is current; the other goes.
    QVERIFY(dir->remove("models/a.obj"));
    QVERIFY(dir->remove("models/b.obj"));
    // The three built-in objects and b.obj, which stays although its file is gone.
    QVERIFY(QTest::qWaitFor([&] { return objectBox()->count() == 4; }, deadline()));
    QCOMPARE(itemsOf(objectBox()), QStringList({"cube", "sphere", "teapot", "b.obj"}));
    QCOMPARE(objectBox()->currentText(), QString("b.obj"));
}

void tst_Objects::objectArgumentStartsOnIt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("drawsTheMarker");
    QTest::addColumn<QString>("error");

    QTest::newRow("a model") << QStringList{"--object", "marker.ply", "flat"} << true << QString();
    QTest::newRow("after the positional arguments") << QStringList{"flat", "--object", "marker.ply"} << true << QString();
    QTest::newRow("a built-in object") << QStringList{"--object", "cube", "flat"} << false << QString();
    // An unknown name is not fatal: the cube is drawn, and the program is still expected to exit
    // with 0 when closed.
    QTest::newRow("no such object")
        << QStringList{"--object", "moon.obj", "flat"} << false
        << "glslpad: no object moon.obj (cube, sphere, teapot or a file in models/)\n";
}

// The real program: the item it starts on, or one line on standard error and the cube.
void tst_Objects::objectArgumentStartsOnIt()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, drawsTheMarker);
    QFETCH(QString, error);
    // Ten wide and one high once scaled: a low band where the cube stands.
    QVERIFY(dir->write("models/marker.ply", plyTriangle(false).replace("0 2 0", "0 0.4 0")));
    XClient x;
    QVERIFY(x.isValid());
    QProcess program;
    // The program looks for models/ and its shaders from its working directory.
    program.setWorkingDirectory(dir->path());
    program.start(GLSLPAD_BINARY, arguments);
    QVERIFY(program.waitForStarted(deadline()));
    const XClient::Found shown = waitUntilShown(x, program);
    QVERIFY(shown.window);
    // The cube covers the middle of the viewport, the marker a low band of it: the window's middle
    // column holds red over far fewer rows.
    const auto redRows = [&] {
        // Captured afresh on each call, so that the waits below see new frames.
        const QImage seen = x.capture(shown.window, QRect(QPoint(0, 0), shown.size));
        int rows = 0;
        for (int y = 0; y < seen.height(); ++y)
            rows += closeTo(seen.pixel(seen.width() / 2, y), red, 3) ? 1 : 0;
        return rows;
    };
    // Some red has to be seen first, because a window not yet painted has no red rows and would
    // pass the marker's check for fewer than 60.
    QVERIFY(QTest::qWaitFor([&] { return redRows() > 0; }, deadline()));
    if (drawsTheMarker)
        QVERIFY2(QTest::qWaitFor([&] { return redRows() < 60; }, deadline()), qPrintable(QString::number(redRows())));
    else
        QVERIFY2(redRows() > 150, qPrintable(QString::number(redRows())));
    x.requestClose(shown.window);
    QVERIFY(program.waitForFinished(deadline()));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QStringList errorLines;
    // Only the program's own messages are compared, so that lines from libraries do not matter.
    // split() removes the line breaks and each kept line gets its own back; a message printed
    // twice would fail the comparison.
    for (const QString& line : QString::fromLocal8Bit(program.readAllStandardError()).split('\n')) {
        if (line.startsWith("glslpad:"))
            errorLines << line + '\n';
    }
    QCOMPARE(errorLines.join(QString()), error);
}

// --render takes the box's names: the model is read at once and drawn where the cube would be.
void tst_Objects::renderCommandDrawsAModel()
{
    QVERIFY(dir->write("models/box.obj", boxObj(0.25f, 30, -7, 2)));
    QVERIFY(dir->write("models/lines.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n"));
    // Gives the exit code, or -1 if the program did not start, crashed or ran past the deadline,
    // which cannot be confused with the 0 and 1 expected below. The error text is set only after a
    // normal exit.
    const auto render = [&](const QString& object, const QString& out, QByteArray* error) {
        QProcess program;
        program.setWorkingDirectory(dir->path());
        program.start(GLSLPAD_BINARY, {"--render", out, "--object", object, "flat"});
        if (!program.waitForFinished(deadline()) || program.exitStatus() != QProcess::NormalExit)
            return -1;
        *error = program.readAllStandardError();
        return program.exitCode();
    };
    QByteArray error;
    QCOMPARE(render("cube", "cube.png", &error), 0);
    QCOMPARE(render("box.obj", "box.png", &error), 0);
    const QImage cube(dir->path() + "/cube.png"), box(dir->path() + "/box.png");
    QVERIFY(pixelsCloseTo(cube, red) > 1000);
    QVERIFY(std::abs(pixelsCloseTo(box, red) - pixelsCloseTo(cube, red)) < pixelsCloseTo(cube, red) / 100);

    // A model that cannot be drawn ends the command with 1 and a message, and no image is left
    // behind that could pass for a result.
    QCOMPARE(render("lines.obj", "lines.png", &error), 1);
    QVERIFY2(error.contains("models/lines.obj holds no triangles\n"), error.constData());
    QVERIFY(!QFile::exists(dir->path() + "/lines.png"));
}

// The class is declared in this source file, so its moc output has to be included here for the
// slots to be found and the file to link.
QTEST_MAIN(tst_Objects)
#include "tst_objects.moc"
