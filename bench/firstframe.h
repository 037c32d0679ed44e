#ifndef GLSLPAD_BENCH_FIRSTFRAME_H
#define GLSLPAD_BENCH_FIRSTFRAME_H

#include <QObject>

class GLWidget;

// Watches the two ways a frame reaches the screen without the benchmark asking: a paint event
// of the viewport, and a tick of its animation timer while the viewport is mapped (updateGL
// draws at once then). Both draw and present the frame before the event handler returns.
class FrameWatcher : public QObject
{
public:
    enum class OnFirstFrame { Continue, QuitEventLoop };

    FrameWatcher(GLWidget* viewport, OnFirstFrame onFirstFrame);
    ~FrameWatcher() override;

    int framesSeen() const { return frames; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool drawsFrame(QObject* watched, QEvent* event) const;

    GLWidget* viewport;
    OnFirstFrame onFirstFrame;
    int frames = 0;
};

#endif
