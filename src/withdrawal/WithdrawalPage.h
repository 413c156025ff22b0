#pragma once

#include <QObject>
#include <QString>

namespace tevrok {

// The withdrawal window's browser as the withdrawal command drives it: open the window on a
// page, tell whether the page is still loading, set the value of the first element of a name.
// On Linux the window runs in a helper program with Qt WebEngine (HelperWithdrawalPage), so
// that the program itself never loads a browser engine; another system's build puts its own
// browser behind the same calls. A page belongs to the application: it lives as long as its
// window and deletes itself once the window has closed.
class WithdrawalPage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the window and starts loading address; an empty or malformed address, or a window
    // that cannot be opened, throws std::runtime_error.
    virtual void navigate(const QString& address) = 0;
    // From navigate() until the page has finished loading or failed to; false once closed.
    virtual bool isBusy() = 0;
    // The value of the first element with this name attribute becomes value, reaching the page
    // as text, never as script. Throws std::runtime_error when the document has no such element,
    // the page did not load or the window has been closed.
    virtual void setFirstElementValue(const QString& elementName, const QString& value) = 0;
    // Whether the window is still open.
    virtual bool isOpen() = 0;
};

} // namespace tevrok
