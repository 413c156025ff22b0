#include "widgets/RepaintThrottle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace tevrok {

RepaintThrottle::RepaintThrottle(QWidget& window, int intervalMs) : window_(&window), intervalMs_(intervalMs)
{
    held_.setSingleShot(true);
    connect(&held_, &QTimer::timeout, this, [this] { paintNow(); });
}

RepaintThrottle::~RepaintThrottle()
{
    if (active_)
        QCoreApplication::instance()->removeEventFilter(this);
}

void RepaintThrottle::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    // The application's events are watched while the throttle is on: the window's requests to
    // paint, and the operator's input, which reaches the widget under the mouse or in focus.
    if (active) {
        sincePainted_.start();
        inputSeen_ = false;
        QCoreApplication::instance()->installEventFilter(this);
        return;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    if (held_.isActive()) {
        held_.stop();
        paintNow();
    }
}

bool RepaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    if (!active_)
        return false;
    if (isInput(*event)) {
        inputSeen_ = true;
        if (held_.isActive()) {
            held_.stop();
            paintNow();
        }
        return false;
    }
    if (watched != window_ || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 since = sincePainted_.elapsed();
    if (since >= intervalMs_ || inputSeen_) {
        sincePainted_.start();
        inputSeen_ = false;
        return false;
    }
    // The window's repaint manager posts no further request until this one is handled: the
    // held one is posted again when the interval is up.
    if (!held_.isActive())
        held_.start(int(intervalMs_ - since));
    return true;
}

bool RepaintThrottle::isInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

void RepaintThrottle::paintNow()
{
    if (window_)
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

} // namespace tevrok
