/*
 * Sets up a live main window and offers pieces of work on it, to be timed by the clock or counted
 * under callgrind. The constructor shows the window, stops its animation timer and draws warm-up
 * frames; timePiece and countPiece then run a piece's preparation and work in turn, with only the
 * work measured. The pieces capture the session, so it must outlive them, and they share its
 * window, salt and flags. The flag programFromEditor tells the next preparation that the shipped
 * shader pair has to be built again. Failures are kept as text in the session, not thrown.
 */
#include "figures.h"

#include "glwidget.h"
#include "shaderedit.h"
#include "summary.h"
#include "uniforms.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <chrono>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define GLSLPAD_BENCH_HAVE_CALLGRIND 1
#endif
#endif
#ifndef GLSLPAD_BENCH_HAVE_CALLGRIND
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
// Without the valgrind header, firstSalt takes its salt from the clock, and countPiece still runs
// its work but counts nothing.
#define RUNNING_ON_VALGRIND 0
#endif

namespace {
// A file that cannot be opened gives an empty array, just as an empty file does; the constructor
// turns either into a failure.
QByteArray readAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Salts differ between processes too, so a shader cache on disk filled by an earlier run cannot
// serve a build; under callgrind they are fixed so that the counts repeat (the cache is off there).
int firstSalt()
{
    if (RUNNING_ON_VALGRIND)
        return 1000;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The remainder fits an int and keeps the salted factor near 1: 999999 gives 1.0 +
    // 999999.0e-7, about 1.1.
    return int(micros.count() % 1000000);
}

// Spins through the event loop rather than sleeping, so it uses CPU time for the whole wait;
// runTicking calls it only to settle, before its measured span.
void processEventsFor(double ms)
{
    const double end = nowMs() + ms;
    while (nowMs() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The image files of the default start-up: the 2D texture and the six cube faces.
const char* const startupImages[] = {
    "textures/crate.png",       "textures/uffizi_front.png", "textures/uffizi_back.png",
    "textures/uffizi_up.png",   "textures/uffizi_down.png",  "textures/uffizi_left.png",
    "textures/uffizi_right.png",
};
} // namespace

// With a count of 2, this declares benchUniform0 and benchUniform1 and adds "gl_FragColor.rgb *=
// (benchUniform0 + benchUniform1) / 2.0;", a factor of 1 while both keep their initial value. The
// line goes before the last closing brace, so that brace must end main, after the colour has been
// written.
QByteArray withFloatUniforms(const QByteArray& stage, int count)
{
    // Uniforms with initialisers need GLSL 1.20; a stage that names its version keeps its line,
    // first, as GLSL wants it.
    QByteArray declarations = "#version 120\n";
    QByteArray fragment = stage;
    if (stage.startsWith("#version")) {
        const int lineEnd = stage.indexOf('\n');
        declarations = stage.left(lineEnd + 1);
        fragment = stage.mid(lineEnd + 1);
    }
    const int end = fragment.lastIndexOf('}');
    // The stage goes back untouched, without the version line prepared above; a count of 0 would
    // otherwise leave an empty sum divided by zero.
    if (end < 0 || count <= 0)
        return stage;
    QByteArray sum;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "benchUniform" + QByteArray::number(i);
        declarations += "uniform float " + name + " = 1.0; // 0 .. 2\n";
        sum += (i ? " + " : "") + name;
    }
    return declarations + fragment.left(end) + "    gl_FragColor.rgb *= (" + sum + ") / "
        + QByteArray::number(count) + ".0;\n" + fragment.mid(end);
}

// Salt 1000 multiplies the vertex position by (1.0 + 1000.0e-7), or 1.0001, and the fragment
// colour by (1.0 - 1000.0e-7), or 0.9999. A source without a closing brace comes back unsalted.
QByteArray saltedSource(const QByteArray& source, bool vertex, int salt)
{
    const int end = source.lastIndexOf('}');
    if (end < 0)
        return source;
    // A step of 1e-7 stays distinct in single precision, so the folded constants differ.
    const QByteArray factor = "(1.0 " + QByteArray(vertex ? "+ " : "- ") + QByteArray::number(salt) + ".0e-7)";
    // Scaling all four clip coordinates leaves the picture where it was.
    const QByteArray line = vertex ? "    gl_Position *= " + factor + ";\n"
                                   : "    gl_FragColor.rgb *= " + factor + ";\n";
    return source.left(end) + line + source.mid(end);
}

// Members are initialised in the order of their declaration, so window must stay declared before
// viewport, which is taken from it. The two shader files are read once, and later salted texts
// start from these copies even after externalWrite has changed the file on disk.
BenchSession::BenchSession()
    : window(StartupNames().shader, StartupNames().tex2D, StartupNames().cubePrefix)
    , viewport(window.glWidget)
    , salt(firstSalt())
    , vertexFile(readAll("shaders/phong.vs"))
    , fragmentFile(readAll("shaders/phong.fs"))
{
    // The limit programs draw at 640 x 480; the window lays itself out around that size.
    viewport->setFixedSize(640, 480);
    showAtStartupSize(window);
    const double deadline = nowMs() + 10000.0;
    // A context and a mapped widget are both awaited, for 10 seconds at most; the checks below
    // report a context that never came.
    while (!(viewport->isValid() && viewport->testAttribute(Qt::WA_Mapped)) && nowMs() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    processEventsFor(200.0);
    // Only the benchmark draws from here on, except while it measures the idle window.
    viewport->timer->stop();
    qApp->installEventFilter(this);
    if (!viewport->isValid())
        failure = "the viewport has no OpenGL context";
    else if (viewport->width() != 640 || viewport->height() != 480)
        failure = QString("the viewport is %1 x %2, not 640 x 480").arg(viewport->width()).arg(viewport->height());
    else if (vertexFile.isEmpty() || fragmentFile.isEmpty())
        failure = "shaders/phong.vs or shaders/phong.fs is missing";
    else if (!tex2DBox())
        failure = "no 2D texture selector";
    for (int i = 0; i < warmupFrames && failure.isEmpty(); ++i)
        drawFrame();
}

// Members are destroyed after this body, so the window and its viewport still exist here. The
// context has to be current because glDeleteTextures acts on the current one.
BenchSession::~BenchSession()
{
    qApp->removeEventFilter(this);
    viewport->makeCurrent();
    if (!floorTextures.empty())
        glDeleteTextures(GLsizei(floorTextures.size()), floorTextures.data());
}

// Installed on the application, this sees the events of all its objects, so the cast to a dialog
// is tried for Show events alone. Returning false lets each event go on to its receiver.
bool BenchSession::eventFilter(QObject* watched, QEvent* event)
{
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
    if (dialog && failure.isEmpty())
        failure = QString("a question box asked \"%1\" and nobody answers it").arg(dialog->windowTitle());
    // Queued because exec() shows the dialog first and enters its event loop afterwards; the
    // refusal then arrives in that loop and ends it.
    if (dialog)
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    return false;
}

// The flags are lowered after the texts are cleared, so that nothing the clearing does to them
// remains. The reload comes after both, so that it finds no edited text, and is skipped when the
// shipped pair is already built, which spares most preparations a shader build.
void BenchSession::startFromShippedState()
{
    ShaderEdit* editor = window.shaderEdit;
    editor->clear();
    editor->fragmentSource.clear();
    editor->vertexSource.clear();
    editor->fragmentEdited = false;
    editor->vertexEdited = false;
    if (programFromEditor)
        viewport->reloadShader();
    programFromEditor = false;
    viewport->objectIndex = Cube;
}

void BenchSession::drawFrame()
{
    viewport->updateGL();
    finishGl();
}

Piece BenchSession::frame(Object object)
{
    Piece piece;
    piece.prepare = [this, object] {
        startFromShippedState();
        // Must follow the reset above, which selects the cube.
        viewport->objectIndex = object;
    };
    piece.work = [this] { drawFrame(); };
    return piece;
}

// Returns one list per object, in the order given: 3 objects, 5 rounds and 10 frames per round
// give 3 lists of 50 times. Taking turns spreads a slow drift of the machine over all objects
// instead of charging it to one.
std::vector<std::vector<double>> BenchSession::interleavedFrames(const std::vector<Object>& objects,
                                                                 int rounds, int framesPerRound)
{
    std::vector<std::vector<double>> times(objects.size());
    startFromShippedState();
    for (Object object : objects) {
        viewport->objectIndex = object;
        for (int i = 0; i < warmupFrames; ++i)
            drawFrame();
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < objects.size(); ++k) {
            viewport->objectIndex = objects[k];
            for (int i = 0; i < framesPerRound; ++i) {
                const double start = nowMs();
                drawFrame();
                times[k].push_back(nowMs() - start);
            }
        }
        // Pending events are handled between rounds, outside the timed spans.
        QCoreApplication::processEvents();
    }
    viewport->objectIndex = Cube;
    return times;
}

// The salt grows on each call, so each run builds a new pair, always made from the file texts and
// not from the last salted ones.
void BenchSession::enterSaltedSources()
{
    // As if the user had edited the vertex stage, switched to the fragment stage and edited it too.
    ++salt;
    ShaderEdit* editor = window.shaderEdit;
    editor->vertexSource = QString::fromUtf8(saltedSource(vertexFile, true, salt));
    window.editedShaderType = 2;
    editor->currentType = 2;
    // The fragment text goes into the editor itself, as the stage on display, and comes last, so
    // that a handler of the text change already finds the fragment stage current.
    editor->setPlainText(QString::fromUtf8(saltedSource(fragmentFile, false, salt)));
}

Piece BenchSession::validate()
{
    Piece piece;
    piece.prepare = [this] {
        viewport->objectIndex = Cube;
        enterSaltedSources();
    };
    piece.work = [this] {
        // Makes the next startFromShippedState build the shipped pair again. This piece's own
        // preparation does not call it, so repeated runs go straight from one edited pair to the
        // next.
        programFromEditor = true;
        window.shaderEdit->validate();
        drawFrame();
    };
    return piece;
}

// Finds the box by its contents: the same names in the same order as the window's texture list.
// The test for a count above 0 keeps an empty box from matching an empty list. The constructor
// fails the session on null, and pickNextTexture relies on that.
QComboBox* BenchSession::tex2DBox() const
{
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        bool same = box->count() == window.tex2DNames.size() && box->count() > 0;
        for (int i = 0; same && i < box->count(); ++i)
            same = box->itemText(i) == *window.tex2DNames[i];
        if (same)
            return box;
    }
    return nullptr;
}

void BenchSession::pickNextTexture()
{
    // What a choice in the combo box does: the current item moves, then textActivated is emitted.
    QComboBox* box = tex2DBox();
    // Wraps round at the end: with 5 items, index 4 leads to (4 + 1) % 5 = 0.
    const int next = (box->currentIndex() + 1) % box->count();
    box->setCurrentIndex(next);
    emit box->textActivated(box->itemText(next));
}

Piece BenchSession::texturePick()
{
    Piece piece;
    piece.prepare = [this] { startFromShippedState(); };
    piece.work = [this] {
        pickNextTexture();
        drawFrame();
    };
    return piece;
}

namespace {
// Marks the end of the compile pane: the next rebuild clears the mark away.
const QString paneMark = QStringLiteral("<before the write>");

void markPane(Window& window)
{
    QTextCursor cursor(window.compileOutput->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(paneMark);
}

bool paneMarked(const Window& window)
{
    return window.compileOutput->toPlainText().contains(paneMark);
}
} // namespace

// Waits, in the event loop, until the window has rebuilt from the written file and drawn.
void BenchSession::finishFileRebuild()
{
    // The mark is looked for after each batch of events; one still there after 10 seconds means
    // that no rebuild came.
    const double deadline = nowMs() + 10000.0;
    while (paneMarked(window) && nowMs() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (paneMarked(window) && failure.isEmpty())
        failure = "the window did not rebuild after shaders/phong.fs was written";
    finishGl();
}

Piece BenchSession::externalWrite()
{
    // Two texts in turn, each a changed file; the shader cache may serve both, as for F5 below.
    Piece piece;
    // The mark must follow the reset, since a reload there would clear it, and precede the write
    // it waits on. The file closes when this closure ends, so its text is complete before the work
    // begins, and the writing itself is not measured.
    piece.prepare = [this] {
        startFromShippedState();
        markPane(window);
        QFile file(QStringLiteral("shaders/phong.fs"));
        // The salts alternate 1, 2, 1, 2, so each write differs from the one before.
        const QByteArray text = saltedSource(fragmentFile, false, 1 + fragmentWrites++ % 2);
        if ((!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) && failure.isEmpty())
            failure = "cannot write shaders/phong.fs in the benchmark's copy of the assets";
    };
    piece.work = [this] { finishFileRebuild(); };
    return piece;
}

Piece BenchSession::reloadKey()
{
    Piece piece;
    piece.prepare = [this] { startFromShippedState(); };
    piece.work = [this] {
        // The viewport leaves the key to the window, which rebuilds and draws.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        // sendEvent returns only after the key has been handled, so the rebuild lies within the
        // measured work.
        QApplication::sendEvent(viewport, &press);
        finishGl();
    };
    return piece;
}

Piece BenchSession::assetsFloor()
{
    // The least work for the start-up's images: decode each file and hand its pixels to the GL
    // as they come from the decoder, without conversion or flipping.
    Piece piece;
    // Deleting the last run's textures and making new names happens here, unmeasured, so each run
    // uploads into fresh textures. The work relies on the context made current here.
    piece.prepare = [this] {
        viewport->makeCurrent();
        if (!floorTextures.empty())
            glDeleteTextures(GLsizei(floorTextures.size()), floorTextures.data());
        floorTextures.assign(2, 0);
        glGenTextures(2, floorTextures.data());
    };
    piece.work = [this] {
        glBindTexture(GL_TEXTURE_2D, floorTextures[0]);
        glBindTexture(GL_TEXTURE_CUBE_MAP, floorTextures[1]);
        int face = 0;
        for (const char* path : startupImages) {
            QImage image(QString::fromLatin1(path));
            // Both accepted formats hold four bytes per pixel, which the upload below reads as
            // GL_BGRA; other formats are converted to fit.
            if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
                image = image.convertToFormat(QImage::Format_ARGB32);
            // The first image is the 2D texture and the next six are the cube faces: face 1 goes
            // to POSITIVE_X + 0, face 6 to POSITIVE_X + 5. The order of startupImages therefore
            // matters.
            const GLenum target = face == 0 ? GL_TEXTURE_2D : GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face - 1);
            glTexImage2D(target, 0, GL_RGB, image.width(), image.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         image.constBits());
            ++face;
        }
        finishGl();
    };
    return piece;
}

int BenchSession::runTicking(double seconds, const std::function<void()>& aroundStart,
                             const std::function<void()>& aroundEnd)
{
    startFromShippedState();
    int ticks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(viewport->timer, &QTimer::timeout, viewport, [&ticks] { ++ticks; });
    viewport->timer->start(100);
    processEventsFor(1000.0); // settles after the timer restarts
    // Ticks of the settling second are left out of the result.
    const int ticksBefore = ticks;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000.0), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    aroundStart();
    loop.exec();
    aroundEnd();
    viewport->timer->stop();
    // The lambda refers to the local ticks, so the connection must not outlive this call.
    QObject::disconnect(counting);
    return ticks - ticksBefore;
}

// Leaves programFromEditor as it was, so that a later preparation does not rebuild and lose this
// pair; buildShippedPairNext is the way back to the shipped one.
void BenchSession::useUniformPair(int count, bool userSetsThem)
{
    ShaderEdit* editor = window.shaderEdit;
    editor->fragmentSource = QString::fromUtf8(withFloatUniforms(fragmentFile, count));
    editor->fragmentEdited = true;
    viewport->reloadShader();
    // The program stays the one drawn until a piece builds the shipped pair again.
    editor->fragmentSource.clear();
    editor->fragmentEdited = false;
    if (!viewport->program) {
        failure = "the pair with uniforms does not link";
        return;
    }
    if (!userSetsThem)
        return;
    window.toggleUniforms();
    processEventsFor(200.0);
    UniformTable* table = viewport->userUniforms;
    for (int index = 0; index < table->entries().size(); ++index) {
        // The value set equals the initial one, so the picture stays the same while the table now
        // holds a value set by the user.
        UniformTable::Value value = table->entries().at(index).value;
        value.f[0] = 1.0f;
        table->setValue(index, value);
    }
    window.toggleUniforms();
    processEventsFor(200.0);
    if (table->entries().size() != count)
        failure = QString("the uniforms dock lists %1 uniforms, not %2").arg(table->entries().size()).arg(count);
}

// Works once per session, because the panel exists after the first show; a later call records a
// failure and returns 0. The shader pair is built before the clock starts.
double BenchSession::firstShowOfUniformsMs(int count)
{
    if (window.uniformsDock->panel()) {
        failure = "the uniforms dock was shown before its first show was timed";
        return 0.0;
    }
    useUniformPair(count, false);
    const double start = nowMs();
    window.toggleUniforms();
    QCoreApplication::processEvents(); // its layout, and the frame of the narrower viewport
    finishGl();
    const double elapsed = nowMs() - start;
    if (viewport->userUniforms->entries().size() != count)
        failure = QString("the uniforms dock lists %1 uniforms, not %2")
                      .arg(viewport->userUniforms->entries().size())
                      .arg(count);
    return elapsed;
}

// The toggle would open a hidden dock, hence the test.
void BenchSession::hideUniformsDock()
{
    if (!window.uniformsDock->isHidden())
        window.toggleUniforms();
}

// Skips the usual reset, so a dock that is open stays open, and leaves the edited text in place. A
// later piece returns to the shipped pair only after buildShippedPairNext.
Piece BenchSession::rebuildWithUniforms(int count)
{
    Piece piece;
    piece.prepare = [this, count] {
        ShaderEdit* editor = window.shaderEdit;
        editor->fragmentSource = QString::fromUtf8(withFloatUniforms(fragmentFile, count));
        editor->fragmentEdited = true;
    };
    piece.work = [this] {
        viewport->reloadShader();
        drawFrame();
    };
    return piece;
}

// Both readings are taken right beside the event loop, so the settling second and the timer's
// start are not charged.
double BenchSession::idleCpuSeconds(double seconds)
{
    double before = 0.0;
    double after = 0.0;
    runTicking(seconds, [&before] { before = cpuSeconds(); }, [&after] { after = cpuSeconds(); });
    return after - before;
}

// The reset happens once, before the first pick, so the figure includes whatever memory the picks
// have built up.
double BenchSession::residentKbAfterPicks(int picks)
{
    startFromShippedState();
    for (int i = 0; i < picks; ++i) {
        pickNextTexture();
        drawFrame();
    }
    return residentKb();
}

// Warm-ups run preparation and work in full and only their times are dropped: 3 warm-ups and 10
// runs execute the piece 13 times and return 10 values.
std::vector<double> timePiece(const Piece& piece, int warmups, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < warmups + runs; ++i) {
        piece.prepare();
        const double start = nowMs();
        piece.work();
        const double elapsed = nowMs() - start;
        if (i >= warmups)
            times.push_back(elapsed);
    }
    return times;
}

void startCounting()
{
    CALLGRIND_START_INSTRUMENTATION;
}

void stopCounting()
{
    CALLGRIND_STOP_INSTRUMENTATION;
}

// Preparation and warm-ups stay out of the counts only if callgrind was started with
// instrumentation off, since nothing here turns it off before the first measured run.
void countPiece(const Piece& piece, int warmups, int runs)
{
    for (int i = 0; i < warmups + runs; ++i) {
        piece.prepare();
        if (i >= warmups)
            startCounting();
        piece.work();
        if (i >= warmups)
            stopCounting();
    }
}
