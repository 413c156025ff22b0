#pragma once

#include "platform/ComApartment.h"
#include "withdrawal/WithdrawalFrame.h"
#include "withdrawal/WithdrawalPage.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace tevrok {

namespace platform {
class BrowserControl;
}

// The withdrawal window of the Windows build: the browser is a native child window holding Windows'
// WebBrowser control, which goes with the window.
class BrowserControlWindow : public WithdrawalFrame {
    Q_OBJECT

public:
    // Throws std::runtime_error when the control cannot be created.
    BrowserControlWindow();
    ~BrowserControlWindow() override;

    // Starts loading address; an empty or malformed address, or one the control refuses,
    // throws std::runtime_error.
    void navigate(const QString& address);
    bool isBusy();
    // Sets the value of the first element of the loaded document with this name attribute, as
    // far as the document has loaded. Throws std::runtime_error when there is no document or no
    // such element, or the element takes no value.
    void setFirstElementValue(const QString& elementName, const QString& value);

    platform::BrowserControl& control() { return *control_; }

    QWidget* browser;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Declared first: COM outlives the control on this thread.
    platform::ComApartment apartment_;
    std::unique_ptr<platform::BrowserControl> control_;
};

// The withdrawal command's page in the Windows build: a BrowserControlWindow in this process.
// The page belongs to the application and deletes itself once its window has closed.
class BrowserControlPage : public WithdrawalPage {
    Q_OBJECT
public:
    BrowserControlPage();
    ~BrowserControlPage() override;

    void navigate(const QString& address) override;
    bool isBusy() override;
    void setFirstElementValue(const QString& elementName, const QString& value) override;
    bool isOpen() override;

    // The window while it is open.
    BrowserControlWindow* window() const { return window_; }

private:
    QPointer<BrowserControlWindow> window_;
};

} // namespace tevrok
