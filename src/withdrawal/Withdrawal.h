#pragma once

#include "withdrawal/WithdrawalPage.h" // QPointer needs the complete type

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace tevrok {

class ActivityLog;

// "撤回" of the send-log grid's context menu: after the operator's OK, opens the supplier's
// withdrawal page in a new withdrawal window and fills its fields TextBox1-TextBox3 with the
// reporting address, the API key and the report as it was sent. The user submits the page; the
// program keeps no record of the outcome beyond its log line. The window is a WithdrawalPage: on
// Linux the helper program beside this one (HelperWithdrawalPage), on Windows a window of this
// process with Windows' WebBrowser control (BrowserControlPage).
class Withdrawal {
public:
    // Makes the page of a new withdrawal window, not yet opened.
    using PageMaker = std::function<WithdrawalPage*()>;

    struct Context {
        ActivityLog& log;
        // The reporting address and the API key as the settings page shows them.
        std::function<QString()> reportingAddress;
        std::function<QString()> apiKey;
        // sendjson of the current row of the send-log list.
        std::function<QString()> currentReport;
        // "刷新显示": reloads the send-log list.
        std::function<void()> reloadSendLog;
        // Parent of the question box.
        QWidget* dialogParent = nullptr;
    };

    // pageAddress: the withdrawal page ([tevrok] withdrawurl).
    Withdrawal(Context context, QString pageAddress);

    // Replaces the helper beside this program (tests name the one they built).
    void setPageMaker(PageMaker maker);
    // How long the command waits for a page that is still loading before it fills what has
    // loaded (30 s; tests shorten it).
    void setBusyLimit(int ms);

    // The command. The send-log list is reloaded in every case: after Cancel, after the form has
    // been filled, and before an error that escapes (a page address that cannot be loaded). Errors
    // while filling the form are swallowed after a pause of 2 seconds.
    void run();

    // The window the last run opened, while it is open.
    WithdrawalPage* lastPage() const { return lastPage_; }

private:
    void openAndFill();
    void fill(WithdrawalPage* page);

    Context context_;
    QString pageAddress_;
    PageMaker makePage_;
    int busyLimitMs_ = 30000;
    QPointer<WithdrawalPage> lastPage_;
};

} // namespace tevrok
