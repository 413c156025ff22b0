#include "withdrawal/Withdrawal.h"

#include "log/ActivityLog.h"
#include "runtime/MessageDelay.h"
#ifdef _WIN32
#include "withdrawal/windows/BrowserControlWindow.h"
#else
#include "withdrawal/webengine/HelperWithdrawalPage.h"
#endif
#include "widgets/Dialogs.h"

#include <QElapsedTimer>

#include <stdexcept>
#include <utility>

namespace tevrok {

Withdrawal::Withdrawal(Context context, QString pageAddress)
    : context_(std::move(context)), pageAddress_(std::move(pageAddress)),
#ifdef _WIN32
      makePage_([] { return new BrowserControlPage; })
#else
      makePage_([] { return new HelperWithdrawalPage(HelperWithdrawalPage::besideProgram()); })
#endif
{
}

void Withdrawal::setPageMaker(PageMaker maker)
{
    makePage_ = std::move(maker);
}

void Withdrawal::setBusyLimit(int ms)
{
    busyLimitMs_ = ms;
}

void Withdrawal::run()
{
    try {
        if (Dialogs::current().ask(context_.dialogParent, QStringLiteral("询问"), QStringLiteral("是否撤回该条记录？")))
            openAndFill();
    } catch (...) {
        context_.reloadSendLog();
        throw;
    }
    context_.reloadSendLog();
}

void Withdrawal::openAndFill()
{
    const QString report = context_.currentReport();
    context_.log.add(QStringLiteral(" --- 撤回数据：") + report);

    WithdrawalPage* page = makePage_();
    try {
        page->navigate(pageAddress_);
    } catch (...) {
        // Never shown, so nobody could close it.
        delete page;
        throw;
    }
    lastPage_ = page;
    const QPointer<WithdrawalPage> open(page);

    QElapsedTimer waited;
    waited.start();
    MessageDelay::wait(500);
    bool stillBusy = false;
    while (open && open->isBusy()) {
        // A page that never finishes loading must not hold the command (and its log reload)
        // forever: what has loaded by then is filled, and the command ends as after a missing
        // field.
        if (waited.elapsed() >= busyLimitMs_) {
            stillBusy = true;
            break;
        }
        MessageDelay::wait(500);
    }

    try {
        fill(open);
        MessageDelay::wait(stillBusy ? 2000 : 500);
    } catch (const std::exception&) {
        // The page did not load, lacks a field or was closed: what got filled stays, and the
        // user sees the page as it is.
        MessageDelay::wait(2000);
    }
}

void Withdrawal::fill(WithdrawalPage* page)
{
    const QPointer<WithdrawalPage> open(page);
    const auto setField = [&open](const char* name, const QString& value) {
        if (!open || !open->isOpen())
            throw std::runtime_error("撤销信息窗口已关闭");
        open->setFirstElementValue(QString::fromLatin1(name), value);
    };
    setField("TextBox1", context_.reportingAddress());
    setField("TextBox2", context_.apiKey());
    // Read again: the send-log row may have moved during the wait.
    setField("TextBox3", context_.currentReport());
}

} // namespace tevrok
