// The withdrawal of a build without a browser engine: the supplier's page cannot be shown, so
// "撤回" says so and goes no further. The send log is reloaded as after every withdrawal.
#include "withdrawal/Withdrawal.h"

#include "widgets/Dialogs.h"

#include <utility>

namespace tevrok {

Withdrawal::Withdrawal(Context context, QString pageAddress)
    : context_(std::move(context)), pageAddress_(std::move(pageAddress))
{
}

void Withdrawal::run()
{
    Dialogs::current().information(
        context_.dialogParent, QStringLiteral("提示"),
        QStringLiteral("此版本没有撤回页面：本版本不能打开供应商的撤回网页，该条记录没有撤回。"));
    context_.reloadSendLog();
}

} // namespace tevrok
