#include "reporting/AutomaticUpload.h"

#include "log/LogSink.h"
#include "platform/Termination.h"
#include "runtime/ProgramClock.h"

#include <QDateTime>
#include <QString>

namespace tevrok {

AutomaticUpload::AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait)
    : list_(list), front_(front), log_(log), wait_(std::move(wait))
{
}

AutomaticUpload::End AutomaticUpload::run()
{
    log_.add(QStringLiteral(" 开始自动上传"));
    const QDate today = ProgramClock::today();
    front_.selectCandidates(today.addDays(-uploadDays));
    const int rows = list_.rowCount();
    log_.add(QStringLiteral(" 可上传记录：") + QString::number(rows));
    front_.selected(rows);
    front_.holdListCommands(true);
    End end = End::Finished;
    try {
        int silent = 0;
        while (!list_.atEnd()) {
            if (platform::Termination::requested()) {
                end = End::Terminated;
                break;
            }
            const SendOperation::Outcome outcome = list_.send();
            front_.sent(outcome);
            if (outcome.unrecordable) {
                end = End::Unrecordable;
                break;
            }
            // Each silent reading costs four attempts up to their time-outs, while the
            // installation's lock keeps the next run waiting. A reading that never went out
            // (refused here, for its data) says nothing about the platform.
            if (outcome.posted)
                silent = outcome.answered ? 0 : silent + 1;
            if (silent == silentReadingsToStop) {
                end = End::PlatformSilent;
                break;
            }
            if (platform::Termination::requested()) {
                end = End::Terminated;
                break;
            }
            wait_(rowPauseMs);
            list_.nextRow();
        }
    } catch (...) {
        front_.holdListCommands(false);
        throw;
    }
    front_.holdListCommands(false);
    switch (end) {
    case End::Finished:
        break;
    case End::PlatformSilent:
        log_.add(QStringLiteral(" --- 平台连续 %1 次没有回答，停止自动上传").arg(silentReadingsToStop));
        break;
    case End::Unrecordable:
        log_.add(QStringLiteral(" --- 发送无法记录，停止自动上传"));
        break;
    case End::Terminated:
        log_.add(QStringLiteral(" --- 程序正在结束，停止自动上传"));
        break;
    }
    log_.add(QStringLiteral(" 结束自动上传"));
    front_.ended(end);
    return end;
}

QString AutomaticUpload::stopReason(End end)
{
    switch (end) {
    case End::Finished:
        break;
    case End::PlatformSilent:
        return QStringLiteral("平台没有回答");
    case End::Unrecordable:
        return QStringLiteral("发送无法记录");
    case End::Terminated:
        return QStringLiteral("程序正在结束");
    }
    return {};
}

} // namespace tevrok
