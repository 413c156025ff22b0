#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

class QPushButton;
class QWebEngineView;

namespace tevrok {

// The withdrawal window "撤销信息" (formwebW of unit formweb): the bar Panel1 "关闭窗口" across the top, which
// closes the window, and the embedded browser WebBrowser1 below it. The window is modeless,
// owned by the application (no parent) and deletes itself when closed; each withdrawal opens one.
class WithdrawalWindow : public QWidget {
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

    QPushButton* Panel1;
    QWebEngineView* WebBrowser1;

private:
    bool busy_ = false;
    bool loaded_ = false;
};

} // namespace tevrok
