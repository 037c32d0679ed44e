#ifndef GLSLPAD_BENCH_FIGURES_H
#define GLSLPAD_BENCH_FIGURES_H

#include "mainwindow.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class GLWidget;

// One piece of measured work: `prepare` runs before every `work` and is neither timed nor counted.
struct Piece {
    std::function<void()> prepare = [] {};
    std::function<void()> work;
};

// The program's main window as main builds it, with the viewport held at 640 x 480, shown,
// and 20 frames drawn, so that every figure starts from a warm program and warm textures.
// Every piece starts from the state it measures: no edited text, the shipped pair built from
// its files, the cube shown. A question box that opens anyway is refused at once and makes the
// session fail, so that the benchmark ends instead of waiting for an answer nobody gives.
class BenchSession : public QObject
{
public:
    BenchSession();
    ~BenchSession() override;
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // Empty when the session can measure; otherwise why it cannot.
    QString problem() const { return failure; }
    QSize windowSize() const { return window.size(); }

    static constexpr int warmupFrames = 20;
    enum Object { Teapot = 0, Cube = 1, Sphere = 2 };

    Piece frame(Object object);
    Piece validate();
    Piece texturePick();
    Piece assetsFloor();
    // Another program writes the shipped pair's fragment file; the watched window rebuilds and
    // draws. Against it, F5 on the same pair.
    Piece externalWrite();
    Piece reloadKey();

    // Draws the shipped pair with `count` float uniforms of its own folded into its output (each
    // starting at 1, so that the picture stays the same); with `userSetsThem`, each is set
    // through the uniforms dock, which is then hidden again, so that every frame sets them.
    void useUniformPair(int count, bool userSetsThem);
    // The uniforms dock shown for the first time over the shipped pair with `count` float
    // uniforms (its panel and rows made and laid out, the frame drawn); milliseconds.
    double firstShowOfUniformsMs(int count);
    // That pair built again from the editor's text and drawn: with the dock shown, its rows
    // listed again.
    Piece rebuildWithUniforms(int count);
    void hideUniformsDock();
    // The next piece starts by building the shipped pair from its files again.
    void buildShippedPairNext() { programFromEditor = true; }
    // CPU seconds used while the event loop runs `seconds` with the timer ticking.
    double idleCpuSeconds(double seconds);
    // Runs the event loop for `seconds` with the timer ticking; returns the ticks seen.
    int runTicking(double seconds, const std::function<void()>& aroundStart,
                   const std::function<void()>& aroundEnd);
    double residentKbAfterPicks(int picks);

    // Frame times of each object at once, objects interleaved in rounds.
    std::vector<std::vector<double>> interleavedFrames(const std::vector<Object>& objects, int rounds,
                                                       int framesPerRound);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startFromShippedState();
    void drawFrame();
    void pickNextTexture();
    void enterSaltedSources();
    void finishFileRebuild();
    QComboBox* tex2DBox() const;

    Window window;
    GLWidget* viewport;
    QString failure;
    int salt;
    bool programFromEditor = false;
    QByteArray vertexFile;
    QByteArray fragmentFile;
    std::vector<unsigned> floorTextures;
    int fragmentWrites = 0;
};

// Measures `runs` runs of a piece after `warmups`; milliseconds per run.
std::vector<double> timePiece(const Piece& piece, int warmups, int runs);

// Runs the piece with callgrind's instrumentation on around the measured runs only; the counts
// are read from callgrind's output by the caller.
void countPiece(const Piece& piece, int warmups, int runs);
void startCounting();
void stopCounting();

// The source with a constant folded into its output that differs with `salt`, so that no shader
// cache (of the source, of the compiled form, of the generated code) can serve it.
QByteArray saltedSource(const QByteArray& source, bool vertex, int salt);

// The fragment stage with `count` float uniforms, each 1 at first, multiplied into its colour.
QByteArray withFloatUniforms(const QByteArray& fragment, int count);

#endif
