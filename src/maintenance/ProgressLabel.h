#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace tevrok {

// A label that lends itself to a download's progress text: the address's caption on the settings
// page, whose 80 pixels fit its caption "报送地址：" but not "293 KB / 29.45 MB". While the progress is
// shown the label is as wide as its text, painted opaque and above its neighbours (the address edit
// beside it), so the text reads whole; restore() gives back the caption, the size and the label's
// place among its neighbours. The destructor restores too.
class ProgressLabel {
public:
    explicit ProgressLabel(QLabel* label);
    ~ProgressLabel();
    ProgressLabel(const ProgressLabel&) = delete;
    ProgressLabel& operator=(const ProgressLabel&) = delete;

    // Shows the text, painted at once: a download blocks the message loop.
    void show(const QString& text);
    // Back to the caption; nothing happens when no progress is shown.
    void restore();
    bool isShowing() const { return showing_; }

private:
    QPointer<QLabel> label_;
    bool showing_ = false;
    QString caption_;
    QRect geometry_;
    QSize minimumSize_;
    QSize maximumSize_;
    bool filledBackground_ = false;
    // The sibling stacked right above the label before it was raised; none when it was on top.
    QPointer<QWidget> above_;
};

} // namespace tevrok
