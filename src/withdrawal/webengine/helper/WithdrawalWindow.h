#pragma once

#include "withdrawal/WithdrawalFrame.h"

#include <QString>
#include <QVariant>

class QWebEngineView;

namespace tevrok {

// The withdrawal window with Qt WebEngine's browser, in the helper program.
class WithdrawalWindow : public WithdrawalFrame {
    Q_OBJECT

public:
    explicit WithdrawalWindow(QWidget* parent = nullptr);
    ~WithdrawalWindow() override;

    // Starts loading address; an empty or malformed address throws std::runtime_error.
    void navigate(const QString& address);
    // Busy: from navigate() until the page has finished loading (or failed to).
    bool isBusy() const { return busy_; }
    // Whether the last load ended with the page shown rather than an error.
    bool loaded() const { return loaded_; }

    // Sets the value of the first element of the loaded document with this name attribute. The
    // name and the value reach the page's script as string literals, never as script text.
    // Throws std::runtime_error when the document has no such element, the page did not load,
    // or the window is closed before the page answers.
    void setFirstElementValue(const QString& elementName, const QString& value);

    // Runs script in the page and waits for its result, handling events meanwhile. Throws
    // std::runtime_error when the window closes or the page does not answer in time.
    QVariant evaluate(const QString& script);

    // A JavaScript string literal with exactly the text's UTF-16 code units: quotes, backslashes,
    // line breaks and every character outside printable ASCII are escaped.
    static QString scriptLiteral(const QString& text);

    QWebEngineView* browser;

private:
    bool busy_ = false;
    bool loaded_ = false;
};

} // namespace tevrok
