#pragma once

#include <QUrl>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace tevrok {

// The frame of the withdrawal window "撤销信息" (formwebW of unit formweb), whichever browser it
// holds: the bar Panel1 "关闭窗口" across the top, which closes the window, and the browser
// WebBrowser1 below it. The window is modeless, owned by the application (no parent) and deletes
// itself when closed; each withdrawal opens one.
class WithdrawalFrame : public QWidget {
public:
    // The address of a page to load; an empty or malformed address throws std::runtime_error.
    static QUrl pageAddress(const QString& address);

    QPushButton* Panel1;

protected:
    explicit WithdrawalFrame(QWidget* parent = nullptr);
    // Names browser WebBrowser1 and gives it the window below the bar.
    void placeBrowser(QWidget* browser);

private:
    QVBoxLayout* layout_;
};

} // namespace tevrok
