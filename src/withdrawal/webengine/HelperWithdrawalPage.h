#pragma once

#include "withdrawal/WithdrawalPage.h"

#include <QProcess>
#include <QStringList>

namespace tevrok {

// The withdrawal window in the helper program tevrok-withdrawal, which hosts it with Qt
// WebEngine: started by navigate(), one helper a window, driven over its standard input and
// output (WithdrawalProtocol), so that the values reach it through a pipe of this process and
// never its command line. The helper ends when its window closes, and with this program.
class HelperWithdrawalPage : public WithdrawalPage {
    Q_OBJECT
public:
    // program: the helper's path. The page's parent is the application.
    explicit HelperWithdrawalPage(QString program);
    ~HelperWithdrawalPage() override;

    // The helper beside this program's executable.
    static QString besideProgram();

    void navigate(const QString& address) override;
    bool isBusy() override;
    void setFirstElementValue(const QString& elementName, const QString& value) override;
    bool isOpen() override;

    // For tests: the result of a script run in the page, as text; whether the window is shown
    // and its title; a click on its bar "关闭窗口".
    QString evaluate(const QString& script);
    bool isWindowVisible();
    QString windowTitle();
    void clickClose();
    qint64 processId() const { return process_.processId(); }

private:
    // Sends one request and waits for its answer, handling events meanwhile; an "error" answer,
    // a helper that has ended or does not answer in time throws std::runtime_error.
    QStringList request(const QStringList& fields);

    QString program_;
    QProcess process_;
    QByteArray pending_;
};

} // namespace tevrok
