// The editor's stage logic under random action sequences: stage buttons, validate, resets, typing,
// selections, the dock and files changing or vanishing on disk (which the window follows), each
// step compared with a small model of the stage table. After every rebuild the compile pane shows where each stage came from, and when
// both stages compile the frame shows the colour of the fragment text that the model expects.
//
// The walk takes a fixed number of steps from a fixed seed, so every machine walks the same path;
// the seed is printed. GLSLPAD_STAGES_SEED walks from another seed, or replays a printed one,
// GLSLPAD_STAGES_STEPS sets the length, and GLSLPAD_STAGES_TRACE prints every step as it is taken.

#include "glwidget.h"
#include "mainwindow.h"
#include "shaderedit.h"
#include "testsupport.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>

using namespace testsupport;

namespace {

// A text the editor or a file can hold: valid for one stage (1 vertex, 2 fragment) or for none.
struct Text {
    QString source;
    int stage = 0;
    QRgb colour = 0; // drawn by a fragment text
};

QVector<Text> textPool()
{
    auto fragment = [](QRgb colour) {
        return Text{QString::fromLatin1(flatFragmentShader(QColor(colour))), 2, colour};
    };
    return {
        {QString::fromLatin1(passThroughVertexShader()), 1, 0},
        {"// edited\n" + QString::fromLatin1(passThroughVertexShader()), 1, 0},
        fragment(qRgb(255, 0, 0)),
        fragment(qRgb(0, 255, 0)),
        fragment(qRgb(0, 0, 255)),
        fragment(qRgb(255, 255, 0)),
        {"this is not GLSL\n", 0, 0},
        {QString(""), 0, 0}, // an empty text, or an empty file
    };
}

const Text* findText(const QVector<Text>& pool, const QString& source)
{
    for (const Text& text : pool) {
        if (text.source == source)
            return &text;
    }
    return nullptr;
}

// The shader files on disk, by file name; a null text is a missing file.
using Disk = QMap<QString, QString>;

// What the stage table says the window and the editor hold.
struct StageModel {
    Disk* disk = nullptr;
    QStringList catalogue;
    bool fragEnabled = true;
    bool vertEnabled = true;
    bool dockShown = false;
    int editedType = 0;
    QString shader;
    int currentType = 0;
    QString vertexSource;
    QString fragmentSource;
    QString editor;
    bool vertexEdited = false;
    bool fragmentEdited = false;
    int warnings = 0;
    // What the editor last read from each stage's file, and the current pair's files as the
    // window last followed them.
    QString vertexRead;
    QString fragmentRead;
    // Whether each stage was read from its file since the pair was chosen (an empty file too).
    bool vertexShown = false;
    bool fragmentShown = false;
    Disk followed;

    QString readFile(const char* suffix)
    {
        const QString text = disk->value(shader + suffix);
        if (text.isNull()) {
            ++warnings;
            return QString();
        }
        return text;
    }

    QString& source(int type) { return type == 1 ? vertexSource : fragmentSource; }
    QString& read(int type) { return type == 1 ? vertexRead : fragmentRead; }
    bool& shown(int type) { return type == 1 ? vertexShown : fragmentShown; }
    static QString suffix(int type) { return type == 1 ? ".vs" : ".fs"; }

    void loadDocument(int type)
    {
        currentType = type;
        if (!editor.isEmpty())
            source(type == 1 ? 2 : 1) = editor;
        editor = readFile(type == 1 ? ".vs" : ".fs");
        source(type) = editor;
        read(type) = editor;
        shown(type) = true;
    }

    void follow()
    {
        followed.clear();
        for (int type : {1, 2})
            followed[shader + suffix(type)] = disk->value(shader + suffix(type));
    }

    // The window has seen a file of the current pair change: true when it rebuilt. A stage still
    // holding what was read from its file takes the new text; one with edits keeps them.
    bool fileChanged()
    {
        bool rebuilt = false;
        for (int type : {1, 2}) {
            const QString file = shader + suffix(type);
            const QString now = disk->value(file);
            const QString before = followed.value(file);
            if (now.isNull() == before.isNull() && now == before)
                continue;
            rebuilt = true;
            if (!shown(type))
                continue;
            const QString held = currentType == type ? editor : source(type);
            if (!now.isNull() && held == now) {
                read(type) = now;
            } else if (held == read(type) && !now.isNull()) {
                source(type) = now;
                read(type) = now;
                if (currentType == type)
                    editor = now;
            }
        }
        follow();
        return rebuilt;
    }

    // Pairs with a file on disk are listed, and the current one, even with none.
    void refreshCatalogue()
    {
        auto hasFile = [this](const QString& name) {
            return !disk->value(name + ".vs").isNull() || !disk->value(name + ".fs").isNull();
        };
        catalogue.erase(std::remove_if(catalogue.begin(), catalogue.end(),
                                       [&](const QString& name) { return name != shader && !hasFile(name); }),
                        catalogue.end());
        for (const QString& file : disk->keys()) {
            const QString name = file.left(file.indexOf('.'));
            if (hasFile(name) && !catalogue.contains(name))
                catalogue << name;
        }
    }

    void loadShader(int type)
    {
        source(type == 1 ? 2 : 1) = editor;
        currentType = type;
        editor = source(type);
    }

    void pressStage(int type)
    {
        if (!(type == 1 ? vertEnabled : fragEnabled))
            return; // a disabled button cannot be pressed
        vertEnabled = type != 1;
        fragEnabled = type == 1;
        editedType = type;
        if (!source(type).isEmpty())
            loadShader(type);
        else
            loadDocument(type);
    }

    void validate()
    {
        if (editedType == 1 || editedType == 2)
            source(editedType) = editor;
        if (!vertexSource.isEmpty())
            vertexEdited = true;
        if (!fragmentSource.isEmpty())
            fragmentEdited = true;
    }

    void reset(int type)
    {
        (type == 1 ? vertexEdited : fragmentEdited) = false;
        source(type) = readFile(type == 1 ? ".vs" : ".fs");
        read(type) = source(type);
        shown(type) = true;
        if (currentType == type)
            editor = source(type);
    }

    void clearEditor()
    {
        editor.clear();
        vertexSource.clear();
        fragmentSource.clear();
        vertexRead.clear();
        fragmentRead.clear();
        vertexShown = fragmentShown = false;
        vertexEdited = fragmentEdited = false;
    }

    bool chooseShader(const QString& name)
    {
        if (!catalogue.contains(name))
            return false;
        shader = name;
        clearEditor();
        follow();
        if (dockShown) {
            loadDocument(1);
            loadDocument(2);
            fragEnabled = false;
            vertEnabled = true;
            editedType = 2;
        }
        return true;
    }

    // The text each stage of a rebuild compiles; null when its file is missing.
    QString builtSource(int type) const
    {
        if (type == 1 ? vertexEdited : fragmentEdited)
            return type == 1 ? vertexSource : fragmentSource;
        return disk->value(shader + (type == 1 ? ".vs" : ".fs"));
    }
};

} // namespace

class tst_Stages : public QObject
{
    Q_OBJECT

private slots:
    void randomWalkMatchesTheStageTable();

private:
    bool writeDisk(const WorkDir& dir, const Disk& disk);
};

bool tst_Stages::writeDisk(const WorkDir& dir, const Disk& disk)
{
    for (auto it = disk.begin(); it != disk.end(); ++it) {
        const QByteArray path = "shaders/" + it.key().toLatin1();
        if (it.value().isNull()) {
            dir.remove(path);
        } else if (!dir.write(path, it.value().toLatin1())) {
            return false;
        }
    }
    return true;
}

void tst_Stages::randomWalkMatchesTheStageTable()
{
    GLSLPAD_SKIP_UNLESS_MESA("frames are read back after the swap");
    WorkDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QVector<Text> pool = textPool();
    // alpha and beta are whole pairs in red and green; gamma has no fragment file.
    Disk disk{{"alpha.vs", pool[0].source}, {"alpha.fs", pool[2].source},
              {"beta.vs", pool[1].source},  {"beta.fs", pool[3].source},
              {"gamma.vs", pool[0].source}, {"gamma.fs", QString()}};
    QVERIFY(writeDisk(dir, disk));
    QVERIFY(dir.save("textures/crate.png", solidImage(4, 4, Qt::white)));
    QVERIFY(writeSolidCubeMap(dir, "sky", Qt::white));

    // A choice that would drop edited text asks first; the walk always lets it go.
    ModalWatcher watcher(QMessageBox::Discard);
    ShownWindow window("alpha", "textures/crate.png", "textures/sky"); // frames when a step asks
    QVERIFY(window.isShown());

    StageModel model;
    model.disk = &disk;
    model.shader = "alpha";
    model.follow();
    for (const QString* name : window.shaderNames)
        model.catalogue << *name;
    QCOMPARE(model.catalogue.size(), 3);

    QPushButton* validateButton = buttonNamed(window, "Validate shader");
    QPushButton* resetVertexButton = buttonNamed(window, "Reset Vertex");
    QPushButton* resetFragmentButton = buttonNamed(window, "Reset Fragment");
    QVERIFY(validateButton && resetVertexButton && resetFragmentButton);

    const quint32 seed = qEnvironmentVariableIsSet("GLSLPAD_STAGES_SEED")
        ? qgetenv("GLSLPAD_STAGES_SEED").toUInt()
        : 1;
    const int maxSteps = qEnvironmentVariableIsSet("GLSLPAD_STAGES_STEPS")
        ? qEnvironmentVariableIntValue("GLSLPAD_STAGES_STEPS")
        : 1500;
    QRandomGenerator random(seed);
    qInfo("stage walk seed %u, %d steps", seed, maxSteps);
    const bool trace = qEnvironmentVariableIsSet("GLSLPAD_STAGES_TRACE");

    QStringList history;
    QString failure;
    auto expect = [&](bool ok, const QString& what) {
        if (!ok && failure.isEmpty())
            failure = what;
    };

    // Compares the window and the editor with the model; after a rebuild also the pane and frame.
    auto check = [&](bool rebuilt) {
        ShaderEdit* edit = window.shaderEdit;
        expect(window.fragButton->isEnabled() == model.fragEnabled, "Fragment shader button state");
        expect(window.vertButton->isEnabled() == model.vertEnabled, "Vertex shader button state");
        expect(window.editedShaderType == model.editedType, "editedShaderType");
        expect(window.shaderEditVisible == model.dockShown, "shaderEditVisible");
        expect(*window.shaderName == model.shader, "shader name");
        expect(edit->currentType == model.currentType, "currentType");
        expect(edit->vertexSource == model.vertexSource, "vertexSource");
        expect(edit->fragmentSource == model.fragmentSource, "fragmentSource");
        expect(edit->vertexEdited == model.vertexEdited, "vertexEdited");
        expect(edit->fragmentEdited == model.fragmentEdited, "fragmentEdited");
        expect(edit->toPlainText() == model.editor, "editor text");
        const auto warnings = std::count_if(watcher.seen.begin(), watcher.seen.end(),
                                            [](const ModalWatcher::Box& box) { return box.title == "Log warning"; });
        expect(warnings == model.warnings, "number of warning boxes");
        if (!rebuilt)
            return;

        const QString pane = paneText(window.compileOutput);
        const Text* fragment = findText(pool, model.builtSource(2));
        const Text* vertex = findText(pool, model.builtSource(1));
        const bool fragmentOk = fragment && !model.builtSource(2).isNull() && fragment->stage == 2;
        const bool vertexOk = vertex && !model.builtSource(1).isNull() && vertex->stage == 1;
        expect(pane.contains(fragmentOk ? fragmentOK : fragmentFailed),
               "fragment line of the pane");
        expect(pane.contains(vertexOk ? vertexOK : vertexFailed),
               "vertex line of the pane");
        if (fragmentOk && vertexOk) {
            expect(pane.contains(linkOK), "link line of the pane");
            // After the dock comes or goes, the X server may still be resizing the viewport's
            // window for a few events: such a frame reads back black and is drawn again.
            QRgb centre = 0;
            const bool shown = QTest::qWaitFor([&] {
                centre = centrePixel(window.glWidget);
                return closeTo(centre, fragment->colour);
            }, deadline());
            expect(shown,
                   "frame colour " + QColor(centre).name() + ", expected " + QColor(fragment->colour).name());
        }
    };

    QElapsedTimer clock;
    clock.start();
    int steps = 0;
    for (; steps < maxSteps && failure.isEmpty(); ++steps) {
        bool rebuilt = false;
        const int action = int(random.bounded(12));
        switch (action) {
        case 0:
            history << "press Vertex shader";
            model.pressStage(1);
            window.vertButton->click();
            break;
        case 1:
            history << "press Fragment shader";
            model.pressStage(2);
            window.fragButton->click();
            break;
        case 2:
        case 3: {
            const Text& text = pool[int(random.bounded(pool.size()))];
            history << "type text " + QString::number(int(&text - pool.data()));
            model.editor = text.source;
            window.shaderEdit->setPlainText(text.source);
            break;
        }
        case 4:
            history << "press Validate shader";
            model.validate();
            validateButton->click();
            rebuilt = true;
            break;
        case 5:
            history << "press Reset Vertex";
            model.reset(1);
            resetVertexButton->click();
            break;
        case 6:
            history << "press Reset Fragment";
            model.reset(2);
            resetFragmentButton->click();
            break;
        case 7: {
            static const char* const names[] = {"alpha", "beta", "gamma", "delta"};
            const QString name = names[random.bounded(4)];
            history << "choose shader " + name;
            rebuilt = model.chooseShader(name);
            window.changeShaderHandle(name);
            break;
        }
        case 8:
            history << "choose a texture"; // keeps the editor's texts and flags
            model.follow();
            if (random.bounded(2))
                window.changeTex2DHandle("crate");
            else
                window.changeTexCubeHandle("sky");
            rebuilt = true;
            break;
        case 9:
            history << "toggle the dock";
            model.dockShown = !model.dockShown;
            window.toggleShaderEdition();
            QVERIFY(QTest::qWaitForWindowExposed(&window, deadline()));
            QCoreApplication::processEvents();
            break;
        case 10:
            history << "F5";
            QTest::keyClick(window.glWidget, Qt::Key_F5);
            rebuilt = true;
            break;
        default: {
            // A shader file of the current pair vanishes, comes back or changes on disk.
            const QString file = model.shader + (random.bounded(2) ? ".vs" : ".fs");
            const int index = random.bounded(3) == 0 ? -1 : int(random.bounded(pool.size()));
            const QString text = index < 0 ? QString() : pool[index].source;
            history << "write " + file + (index < 0 ? " (removed)" : " with text " + QString::number(index));
            disk[file] = text;
            QVERIFY(writeDisk(dir, disk));
            QVERIFY(watchCaughtUp(dir, window));
            rebuilt = model.fileChanged();
            model.refreshCatalogue();
            break;
        }
        }
        if (trace)
            qInfo("step %d: %s", steps, qPrintable(history.last()));
        check(rebuilt);
    }

    if (!failure.isEmpty()) {
        const QStringList last = history.mid(qMax(0, history.size() - 12));
        QFAIL(qPrintable(QString("seed %1, step %2: %3 differs from the model after:\n  %4")
                             .arg(seed).arg(steps).arg(failure, last.join("\n  "))));
    }
    qInfo("stage walk: %d steps, %d warning boxes, %lld ms", steps, model.warnings,
          qint64(clock.elapsed()));
}

QTEST_MAIN(tst_Stages)
#include "tst_stages.moc"
