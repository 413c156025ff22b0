#pragma once

#include <QObject>
#include <QString>

#include <array>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;

namespace tevrok {

// What the status bar shows: three panels, the result panel after them, and the progress bar,
// which is not in the bar's layout but laid over the second panel while the online update shows
// its progress, with its 取消 button over the third. The widgets are the bar's.
//
// The panels are 400, 400 and 100 wide. The result panel takes the rest of the bar; when its
// text needs more room, the first two panels give theirs up, each down to what its own text
// needs, so that the result stays whole on a window of the program's size. A text that still
// does not fit ends in "…"; its tooltip holds it whole.
class StatusPanels : public QObject {
public:
    explicit StatusPanels(QStatusBar& bar);

    // Panels 0 to 2; another index throws std::out_of_range.
    void setText(int index, const QString& text);
    QString text(int index) const;

    // An outcome (a send's, a run's, a failed command's): it stands over the whole bar for a
    // while, then stays in the result panel until the next text replaces it. warning: something
    // was not delivered, was refused or failed; the panel shows it in the warning colour.
    void showOutcome(const QString& text, bool warning);
    // An outcome that calls for nobody.
    void showSendResult(const QString& text) { showOutcome(text, false); }
    // How far a run has come: in the result panel only, replaced as the run goes on.
    void showProgress(const QString& text);
    // The result panel's whole text, and whether it is in the warning colour.
    QString resultText() const { return resultText_; }
    bool resultWarns() const { return resultWarns_; }

    QProgressBar* progressBar() const { return progressBar_; }
    // 取消, which stops the online update's download; hidden but during it.
    QAbstractButton* cancelButton() const;
    // Keeps the progress bar over the second panel and the button over the third when the
    // window's size changes.
    void placeProgressBar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* panel(int index) const;
    void showResult(const QString& text, bool warning);
    // Gives the panels their widths for the room the bar has and the texts they hold.
    void fitPanels();

    QStatusBar& bar_;
    // The panels' row, one widget of the bar, so that its width is theirs alone.
    QWidget* row_ = nullptr;
    std::array<QLabel*, 3> panels_{};
    QLabel* result_ = nullptr;
    QString resultText_;
    bool resultWarns_ = false;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace tevrok
