#include "reporting/AutomaticUpload.h"

#include "log/LogSink.h"
#include "runtime/ProgramClock.h"

#include <QDateTime>
#include <QString>

namespace tevrok {

AutomaticUpload::AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait)
    : list_(list), front_(front), log_(log), wait_(std::move(wait))
{
}

void AutomaticUpload::run()
{
    log_.add(QStringLiteral(" 开始自动上传"));
    const QDate today = ProgramClock::today();
    front_.selectCandidates(today.addDays(-uploadDays));
    log_.add(QStringLiteral(" 可上传记录：") + QString::number(list_.rowCount()));
    front_.holdListCommands(true);
    try {
        while (!list_.atEnd()) {
            front_.sent(list_.send());
            wait_(rowPauseMs);
            list_.nextRow();
        }
    } catch (...) {
        front_.holdListCommands(false);
        throw;
    }
    front_.holdListCommands(false);
    log_.add(QStringLiteral(" 结束自动上传"));
}

} // namespace tevrok
