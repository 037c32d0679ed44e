#include "firstframe.h"

#include "glwidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

FrameWatcher::FrameWatcher(GLWidget* viewport, OnFirstFrame onFirstFrame)
    : viewport(viewport)
    , onFirstFrame(onFirstFrame)
{
    viewport->installEventFilter(this);
    viewport->timer->installEventFilter(this);
}

FrameWatcher::~FrameWatcher()
{
    viewport->removeEventFilter(this);
    viewport->timer->removeEventFilter(this);
}

bool FrameWatcher::drawsFrame(QObject* watched, QEvent* event) const
{
    if (watched == viewport)
        return event->type() == QEvent::Paint && viewport->updatesEnabled();
    // QGLWidget::updateGL draws only into a mapped widget.
    return watched == viewport->timer && event->type() == QEvent::Timer
        && viewport->updatesEnabled() && viewport->testAttribute(Qt::WA_Mapped);
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (drawsFrame(watched, event)) {
        ++frames;
        // Queued, so the event loop stops only after this event has drawn and presented its frame.
        if (frames == 1 && onFirstFrame == OnFirstFrame::QuitEventLoop)
            QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    }
    return false;
}
