/*
 * Runs the program without its window, either drawing pictures to files or building shader pairs
 * and printing how each went. isCommand() tells from the first argument whether run() applies;
 * run() then reads the arguments completely before any OpenGL context is made, so a malformed
 * command line fails early. The work itself is a callback given to withContext(), which supplies a
 * current context and passes the callback's result on as the exit status. Status 0 means success
 * and 1 means that a build, a model or a strict load failed, while bad arguments and the lack of a
 * context have statuses of their own.
 */
#include "commands.h"

#include "assets.h"
#include "glcompat.h"
#include "mainwindow.h"
#include "model.h"
#include "picture.h"
#include "programbuild.h"
#include "renderer.h"
#include "surfaceless.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace Commands {

namespace {

const char* const usageLines =
    "usage: glslpad [SHADER [TEX2D [CUBE]]]\n"
    "       glslpad --render OUT.png [--size WxH] [--object cube|sphere|teapot|MODEL] [--time T]\n"
    "               [--frames N [--fps F]] [--strict] [SHADER [TEX2D [CUBE]]]\n"
    "       glslpad --check [PAIR...]\n";

void printLine(FILE* stream, const QString& line)
{
    // The encoded bytes are a temporary that lives until the end of this statement, so the pointer
    // must not be kept beyond it.
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// One line naming the bad argument, then the usage, on standard error.
int refuseArgument(const QString& line)
{
    printLine(stderr, "glslpad: " + line);
    std::fputs(usageLines, stderr);
    return badArgument;
}

// ---- Arguments ---------------------------------------------------------------------------------

struct RenderOptions {
    QString out;
    QSize size{640, 480};
    // Stands when --object is not given. During reading, a negative index marks a name that is no
    // built-in object.
    int objectIndex = 1;
    QString model; // a file of models/, drawn when objectIndex is FrameScene::modelObject
    double time = 0.0;
    int frames = 0; // 0: one picture, written to `out` itself
    double fps = 10.0;
    bool strict = false;
    StartupNames names;
    // `names` holds bare pointers into these arrays, so the list must stay unchanged and live as
    // long as `names` is used.
    QList<QByteArray> positional; // kept alive for `names`
};

// Accepts exactly two positive whole numbers around one lowercase x: "640x480" gives 640 by 480,
// while "640x480x2" splits into three parts and is refused. For "640", value(1) yields an empty
// string instead of reading past the list, and its conversion fails.
std::optional<QSize> sizeOf(const QString& text)
{
    const QStringList sides = text.split('x');
    bool wide = false;
    bool high = false;
    const int width = sides.value(0).toInt(&wide);
    const int height = sides.value(1).toInt(&high);
    if (sides.size() != 2 || !wide || !high || width < 1 || height < 1)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<double> finiteNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Reads the arguments after --render into `options`; the line that names a bad one, else empty.
QString readRenderArguments(const QStringList& arguments, RenderOptions& options)
{
    if (arguments.isEmpty() || arguments.first().startsWith("--"))
        return "--render needs the file to write";
    options.out = arguments.first();
    // These flags record what was typed, which the values in `options` cannot tell, since fps has
    // a usable default.
    bool framesGiven = false;
    bool fpsGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == "--strict") {
            options.strict = true;
            continue;
        }
        // Two dashes make an option, so an argument with a single dash counts as a positional name
        // here.
        if (!argument.startsWith("--")) {
            if (options.positional.size() == 3)
                return QString("one argument too many: \"%1\"").arg(argument);
            // Undoes the decoding done in argumentsAfterCommand(), because asset files are opened
            // by the bytes of their paths.
            options.positional << QFile::encodeName(argument);
            continue;
        }
        static const QStringList withValue = {"--size", "--object", "--time", "--frames", "--fps"};
        if (!withValue.contains(argument))
            return QString("unknown option \"%1\"").arg(argument);
        if (i + 1 == arguments.size())
            return argument + " needs a value";
        // The next argument is taken as the value whatever it looks like. That lets "--time -2"
        // work, and makes "--size --strict" fail as a bad size.
        const QString value = arguments.at(++i);
        const QString bad = QString("%1 \"%2\": ").arg(argument, value);
        if (argument == "--size") {
            const std::optional<QSize> size = sizeOf(value);
            if (!size)
                return bad + "not a size WxH of at least 1x1";
            options.size = *size;
        } else if (argument == "--object") {
            // Built-in names are tried first, so a model file called "cube" would not be reached
            // by that name. The models folder is scanned only when the name is not built in.
            options.objectIndex = Picture::objectIndex(value);
            if (options.objectIndex < 0 && ModelFiles::scan().contains(value)) {
                options.objectIndex = FrameScene::modelObject;
                options.model = value;
            }
            if (options.objectIndex < 0)
                return bad + "not cube, sphere, teapot or a file in " + ModelFiles::folder + "/";
        } else if (argument == "--time") {
            const std::optional<double> time = finiteNumber(value);
            if (!time)
                return bad + "not a number";
            options.time = *time;
        } else if (argument == "--frames") {
            bool ok = false;
            options.frames = value.toInt(&ok);
            if (!ok || options.frames < 1)
                return bad + "not a whole number of at least 1";
            framesGiven = true;
        } else {
            // What remains is --fps. An option added to `withValue` needs a branch of its own
            // above, or its value would be read as a frame rate.
            const std::optional<double> fps = finiteNumber(value);
            if (!fps || *fps <= 0.0)
                return bad + "not a number above 0";
            options.fps = *fps;
            fpsGiven = true;
        }
    }
    // Checked after the loop so that --fps and --frames may come in either order.
    if (fpsGiven && !framesGiven)
        return "--fps is for --frames";
    // Positions fill shader, 2D texture and cube map in turn; a name left out keeps the value
    // StartupNames starts with.
    if (options.positional.size() > 0)
        options.names.shader = options.positional.at(0).constData();
    if (options.positional.size() > 1)
        options.names.tex2D = options.positional.at(1).constData();
    if (options.positional.size() > 2)
        options.names.cubePrefix = options.positional.at(2).constData();
    return QString();
}

// ---- The context drawn on ----------------------------------------------------------------------

bool hasDisplay()
{
    // A variable that is set but empty counts as no display. The test comes before a
    // QGuiApplication is made, because that class ends the process itself when it cannot start a
    // platform.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Runs `work` on a context of the toolkit's, current on an offscreen surface; nullopt when there
// is none.
std::optional<int> withToolkitContext(int argc, char** argv, const std::function<int()>& work)
{
    QGuiApplication application(argc, argv);
    // Must come before defaultFormat() is read on the next line, which would otherwise miss these
    // settings.
    glcompat::setDefaultViewportFormat();
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    // The order matters: create() has to succeed before makeCurrent() can. A nullopt from here
    // means `work` has not run, so the caller may still report that there was no context.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const int status = work();
    context.doneCurrent();
    return status;
}

// Mesa's surfaceless EGL first, display or not: it needs no display, nor a connection to one that
// may be gone, and draws as the window does on the same driver. Where it is not there (another
// driver's EGL, or none), a context of the toolkit's on the display.
int withContext(int argc, char** argv, const std::function<int()>& work)
{
    // Declared outside the block because it is needed for the final message, after the surfaceless
    // context is gone.
    QString failure;
    {
        // Qt allows one application object at a time. The block destroys this one before
        // withToolkitContext() makes its QGuiApplication.
        QCoreApplication application(argc, argv);
        const SurfacelessContext context;
        // Once a context is current, the result of `work` is final, even a failing one. The
        // toolkit is tried only when there was nothing to draw on, so `work` runs at most once.
        if (context.isCurrent())
            return work();
        failure = context.failure();
    }
    if (hasDisplay()) {
        if (const std::optional<int> status = withToolkitContext(argc, argv, work))
            return *status;
    }
    const QString display = hasDisplay() ? "the display gives no OpenGL context" : "there is no display";
    printLine(stderr, "glslpad: cannot draw without a window: " + display + ", and " + failure);
    return noContext;
}

// ---- --render ----------------------------------------------------------------------------------

// The pane's paragraphs one after the other, without the empty lines that end some of them.
void printParagraphs(FILE* stream, const QVector<PaneParagraph>& paragraphs)
{
    for (const PaneParagraph& paragraph : paragraphs) {
        QString text = paragraph.text;
        while (text.endsWith('\n'))
            text.chop(1);
        printLine(stream, text);
    }
}

// Latin-1 maps each byte to the character of the same number, so byte 0xE9 becomes U+00E9 and
// turns back into 0xE9 when the path is built.
StageSource stageFile(const char* pair, int type)
{
    StageSource source;
    source.path = Catalogue::shaderStagePath(QString::fromLatin1(pair), type);
    return source;
}

// OUT-0001.png and so on: the frame's number before the suffix, as wide as the count.
QString frameFileName(const QString& out, int frame, int frames)
{
    // Frame 3 of 120 for "shot.png": the count has 3 digits, so the number is "003"; cutting the
    // 3-letter suffix and its dot leaves "shot", which gives "shot-003.png". Equal widths make the
    // files sort in frame order. Without a suffix the result is "shot-003".
    const QFileInfo info(out);
    const int width = QString::number(frames).size();
    const QString number = QString("%1").arg(frame, width, 10, QChar('0'));
    const QString base = info.suffix().isEmpty() ? out : out.left(out.size() - info.suffix().size() - 1);
    return info.suffix().isEmpty() ? base + '-' + number : base + '-' + number + '.' + info.suffix();
}

// Needs a current context throughout. The local objects are destroyed on return, while
// withContext() still keeps that context current, so whatever they release can still reach OpenGL.
int render(const RenderOptions& options)
{
    GLint largest = 0;
    // The limit belongs to the driver and can be asked for only with a context, so this one check
    // of --size cannot be made while the arguments are read.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (options.size.width() > largest || options.size.height() > largest) {
        return refuseArgument(QString("--size \"%1x%2\": above the driver's limit of %3")
                                  .arg(options.size.width())
                                  .arg(options.size.height())
                                  .arg(largest));
    }
    Renderer renderer;
    FrameScene scene;
    scene.objectIndex = options.objectIndex;
    // The model is read as the window reads it, here at once; one that cannot be used is a failure.
    std::unique_ptr<ModelBuffers> model;
    if (!options.model.isEmpty()) {
        const ModelLoad load = ModelFiles::load(ModelFiles::path(options.model));
        if (load.status != ModelLoad::Status::Loaded) {
            printLine(stderr, load.line(ModelFiles::label(options.model)));
            return 1;
        }
        // The mesh is touched only after the status says Loaded. The scene gets a plain pointer,
        // so `model` must outlive the drawing loop.
        model = std::make_unique<ModelBuffers>(*load.mesh);
        scene.model = model.get();
    }
    // A texture that fails to load does not stop the run. Its line is collected by the renderer
    // and fetched below, once the cube map has been tried too.
    renderer.loadTexture2D(QByteArray(options.names.tex2D), &scene.texture2D);
    renderer.loadCubeMap(QByteArray(options.names.cubePrefix), &scene.cubeTexture);
    PlainProgramBuild build;
    BuildReport report = Renderer::buildProgram(build, stageFile(options.names.shader, 1),
                                                stageFile(options.names.shader, 2), false);
    const QStringList loadFailures = renderer.loadFailureLines();
    for (const QString& line : loadFailures)
        report.paragraphs.append({line, {PaneMark::program, PaneMark::Role::LoadFailed}});
    // The load failures were appended to the report, so this branch prints them with the build's
    // log. A linked program skips the report and prints them alone, so they appear once either
    // way.
    if (!report.linked) {
        printParagraphs(stderr, report.paragraphs);
        return 1;
    }
    for (const QString& line : loadFailures)
        printLine(stderr, line);
    Renderer::setUpFixedState();
    scene.program = build.programId();
    // Without --frames the count is 0, and one picture is still drawn.
    const int pictures = std::max(options.frames, 1);
    for (int frame = 1; frame <= pictures; ++frame) {
        // The first frame shows the start time itself: with --time 2 and 10 frames a second, frame
        // 4 is at 2 + 3/10 = 2.3. Each time is computed afresh from the frame number in double, so
        // rounding errors do not add up over a long run.
        scene.time = float(options.time + double(frame - 1) / options.fps);
        // Tests whether --frames was given, not how many there are: "--frames 1" writes
        // "shot-1.png", not "shot.png".
        const QString path = options.frames ? frameFileName(options.out, frame, options.frames) : options.out;
        const Catalogue::SaveResult saved = Picture::save(renderer.renderImage(scene, options.size), path);
        // The first failed write ends the run; pictures already written stay.
        if (!saved.saved) {
            printLine(stderr, QString("glslpad: cannot write %1: %2").arg(path, saved.reason));
            return badArgument;
        }
    }
    const GLuint textures[] = {scene.texture2D, scene.cubeTexture};
    glDeleteTextures(2, textures);
    // The pictures are written even when a texture failed to load; --strict changes only the exit
    // status.
    return options.strict && !loadFailures.isEmpty() ? 1 : 0;
}

// ---- --check -----------------------------------------------------------------------------------

// The shader pairs of the catalogue, in the order its box lists them.
QStringList cataloguePairs()
{
    // The scan fills this list with heap strings that belong to the caller, so the loop below
    // copies each one and deletes it.
    QVector<QString*> pairs;
    QSet<QString> taken;
    Catalogue::scanDirectory("shaders", Catalogue::classifyShaderEntry, taken,
                             {{Catalogue::Kind::ShaderPair, &pairs}});
    Catalogue::sortNames(pairs);
    QStringList names;
    for (QString* pair : pairs) {
        names << *pair;
        delete pair;
    }
    return names;
}

// The lines of one pair's build: "NAME: OK", or each failure with its log indented.
QStringList checkLines(const QString& pair, const BuildReport& report)
{
    // check() recognises success by this shape, exactly one line ending in ": OK". Change both
    // together.
    if (report.linked)
        return {pair + ": OK"};
    QStringList lines;
    for (const PaneParagraph& paragraph : report.paragraphs) {
        if (paragraph.mark.role == PaneMark::Role::Failed) {
            const int stage = paragraph.mark.stage;
            // Stages 1 and 2 are the vertex and fragment shaders; a failed paragraph with another
            // stage number comes from linking.
            lines << pair + (stage == 1 ? ": vertex stage failed" : stage == 2 ? ": fragment stage failed" : ": link failed");
        } else if (paragraph.mark.role == PaneMark::Role::Log) {
            for (const QString& line : paragraph.text.split('\n', Qt::SkipEmptyParts))
                lines << "    " + line;
        }
    }
    return lines;
}

bool stageFileExists(const QString& pair, int type)
{
    return QFileInfo::exists(QFile::decodeName(Catalogue::shaderStagePath(pair, type)));
}

int check(const QStringList& named)
{
    const QStringList catalogue = cataloguePairs();
    const QStringList pairs = named.isEmpty() ? catalogue : named;
    bool allBuilt = true;
    for (const QString& pair : pairs) {
        QStringList lines;
        // The tests run from the broadest to the narrowest, and each pair gets the first reason
        // that applies. Nothing is built unless both stage files exist.
        if (!catalogue.contains(pair)) {
            lines << pair + ": no such pair";
        } else if (!stageFileExists(pair, 2)) {
            lines << pair + ": no fragment file";
        } else if (!stageFileExists(pair, 1)) {
            lines << pair + ": no vertex file";
        } else {
            // A new build object for each pair, destroyed before the next pair starts, so no build
            // state carries over.
            PlainProgramBuild build;
            // Held in a variable because stageFile() takes a bare pointer, which must stay valid
            // through both calls.
            const QByteArray name = pair.toLatin1();
            lines = checkLines(pair, Renderer::buildProgram(build, stageFile(name.constData(), 1),
                                                            stageFile(name.constData(), 2), false));
        }
        // The lines are made before this test, so a failure does not keep later pairs from being
        // checked. An empty list also counts as a failure.
        allBuilt = allBuilt && lines.size() == 1 && lines.first().endsWith(": OK");
        for (const QString& line : lines)
            printLine(stdout, line);
        // Output to a pipe or file is buffered in blocks. Flushing shows each result as it comes
        // and keeps it if a later build brings the process down.
        std::fflush(stdout);
    }
    return allBuilt ? 0 : 1;
}

// Starts at 2, past the program's name and the command itself.
QStringList argumentsAfterCommand(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

} // namespace

// Looks at the first argument alone, so "--check" after a shader name is no command. run() relies
// on this test having passed: it reads argv[1] unchecked and takes whatever is not --check for
// --render.
bool isCommand(int argc, char** argv)
{
    return argc > 1 && (qstrcmp(argv[1], "--render") == 0 || qstrcmp(argv[1], "--check") == 0);
}

int run(int argc, char** argv)
{
    const QStringList arguments = argumentsAfterCommand(argc, argv);
    if (qstrcmp(argv[1], "--check") == 0) {
        // A pair whose name begins with a dash cannot be named here; it is checked when no pairs
        // are named and the whole catalogue is taken.
        for (const QString& argument : arguments) {
            if (argument.startsWith("-"))
                return refuseArgument(QString("unknown option \"%1\"").arg(argument));
        }
        // Only the program's name goes to the application object: the pairs are not its options.
        return withContext(1, argv, [&] { return check(arguments); });
    }
    // The callback captures this by reference, which works because withContext() calls it before
    // returning.
    RenderOptions options;
    const QString bad = readRenderArguments(arguments, options);
    if (!bad.isEmpty())
        return refuseArgument(bad);
    return withContext(1, argv, [&] { return render(options); });
}

} // namespace Commands
