#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tevrok {

// Holds a window's repaints to one every interval while it is on: whatever changed meanwhile
// (a grid's current row, the log's new lines, a status text) is painted together in the next
// one. Qt paints a window when its widget gets QEvent::UpdateRequest, which the widgets' own
// update() calls post; while held back, one request is posted again when the interval is up.
// The throttle watches the application's events while it is on.
// Showing the window, uncovering it and resizing it paint as always, and so does what the
// operator's keys and mouse change while the throttle is on; turning it off paints what is
// waiting at once.
class RepaintThrottle : public QObject {
public:
    RepaintThrottle(QWidget& window, int intervalMs);
    ~RepaintThrottle() override;
    RepaintThrottle(const RepaintThrottle&) = delete;
    RepaintThrottle& operator=(const RepaintThrottle&) = delete;

    void setActive(bool active);
    bool active() const { return active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintNow();
    static bool isInput(const QEvent& event);

    QPointer<QWidget> window_;
    const int intervalMs_;
    bool active_ = false;
    // Since the last repaint let through.
    QElapsedTimer sincePainted_;
    // The operator has used the keyboard or the mouse since the last repaint.
    bool inputSeen_ = false;
    QTimer held_;
};

} // namespace tevrok
