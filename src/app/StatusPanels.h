#pragma once

#include <QString>

#include <array>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tevrok {

// What the status bar shows: three panels of fixed width, how the upload page's last send ended in
// the rest of the bar, and the progress bar, which is not in the bar's layout but laid over the
// second panel while the online update shows its progress, with its 取消 button over the third.
// The widgets are the bar's children.
class StatusPanels {
public:
    explicit StatusPanels(QStatusBar& bar);

    // Panels 0 to 2; another index throws std::out_of_range.
    void setText(int index, const QString& text);
    QString text(int index) const;

    // The send's result, in its panel with the whole text as tooltip. At the window's default
    // size the panel has room for a few characters only: the whole text stands over the bar
    // for a while, then the panels come back.
    void showSendResult(const QString& text);

    QProgressBar* progressBar() const { return progressBar_; }
    // 取消, which stops the online update's download; hidden but during it.
    QAbstractButton* cancelButton() const;
    // Keeps the progress bar over the second panel and the button over the third when the
    // window's size changes.
    void placeProgressBar();

private:
    QLabel* panel(int index) const;

    QStatusBar& bar_;
    std::array<QLabel*, 3> panels_{};
    QLabel* sendResult_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace tevrok
