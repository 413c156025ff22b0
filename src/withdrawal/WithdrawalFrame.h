#pragma once

#include <QUrl>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tevrok {

// The frame of the withdrawal window "撤销信息", whichever browser it holds: the bar "关闭窗口" across the
// top, which closes the window, and the browser below it. The window is modeless, owned by the
// application (no parent) and deletes itself when closed; each withdrawal opens one.
class WithdrawalFrame : public QWidget {
public:
    // The address of a page to load; an empty or malformed address throws std::runtime_error.
    static QUrl pageAddress(const QString& address);

    QPushButton* closeBar;

protected:
    explicit WithdrawalFrame(QWidget* parent = nullptr);
    // Names the browser and gives it the window below the bar.
    void placeBrowser(QWidget* browser);

private:
    QVBoxLayout* layout_;
};

} // namespace tevrok
