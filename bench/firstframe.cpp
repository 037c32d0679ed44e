#include "firstframe.h"

#include "figures.h"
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
    // GLViewport::updateGL draws only into a mapped widget.
    return watched == viewport->timer && event->type() == QEvent::Timer
        && viewport->updatesEnabled() && viewport->testAttribute(Qt::WA_Mapped);
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (!drawsFrame(watched, event))
        return false;
    ++frames;
    if (onFirstFrame == OnFirstFrame::Continue || frames > 1)
        return false;
    // The event is delivered here, so that the frame is drawn and presented before the exit.
    // Other events already queued (an expose, a timer tick) must draw no second frame before
    // the event loop returns. A count of the whole start-up ends with the frame, as the limit
    // program's does: the exit is not start-up.
    watched->event(event);
    stopCounting();
    viewport->setUpdatesEnabled(false);
    // Queued: on Qt 6 the first frame is drawn while the window is shown, before the event loop
    // runs, where a quit would be lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                              Qt::QueuedConnection);
    return true;
}
