#include "reporting/AutomaticUpload.h"

#include "log/LogSink.h"
#include "platform/Clock.h"
#include "platform/Termination.h"
#include "runtime/ProgramClock.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tevrok {

AutomaticUpload::AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait,
                                 Pacing pacing)
    : list_(list), front_(front), log_(log), wait_(std::move(wait)), pacing_(pacing)
{
}

AutomaticUpload::AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait)
    : AutomaticUpload(list, front, log, std::move(wait), Pacing())
{
}

QString AutomaticUpload::pauseText(int seconds)
{
    if (seconds % 60 == 0)
        return QStringLiteral("%1 分钟").arg(seconds / 60);
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

bool AutomaticUpload::endRequested() const
{
    return platform::Termination::requested() || front_.endRequested();
}

bool AutomaticUpload::pause()
{
    // Measured on the tick counter rather than summed from the waits: an event handled inside a
    // wait (a box the operator keeps open) makes that wait longer than asked.
    const platform::Clock& clock = platform::Clock::current();
    const qint64 length = qint64(pacing_.resumePauseSeconds) * 1000;
    qint64 elapsed = 0;
    std::uint32_t previous = clock.tickCount();
    for (;;) {
        if (endRequested())
            return false;
        const std::uint32_t now = clock.tickCount();
        elapsed += now - previous; // with the counter's wrap-around
        previous = now;
        const qint64 left = length - elapsed;
        if (left <= 0)
            break;
        // A second at a time, so that a request to end is seen within one.
        wait_(int(std::min<qint64>(left, 1000)));
    }
    return true;
}

AutomaticUpload::End AutomaticUpload::run()
{
    log_.add(QStringLiteral(" 开始自动上传"));
    const QDate today = ProgramClock::today();
    front_.selectCandidates(today.addDays(-uploadDays));
    const int candidates = list_.rowCount();
    log_.add(QStringLiteral(" 可上传记录：") + QString::number(candidates));
    front_.selected(candidates);
    progress_ = {};
    progress_.candidates = candidates;
    progress_.due = candidates;
    front_.holdListCommands(true);
    End end = End::Finished;
    try {
        // The readings still to report: not yet sent, or sent without an answer.
        std::vector<bool> due(static_cast<std::size_t>(candidates), true);
        // The readings sent without an answer so far.
        std::vector<bool> unansweredBefore(static_cast<std::size_t>(candidates), false);
        const auto firstDueFrom = [&](int from) {
            while (from < candidates && !due[static_cast<std::size_t>(from)])
                ++from;
            return from;
        };
        int silent = 0;
        int row = firstDueFrom(0);
        while (progress_.due > 0) {
            if (row == candidates) {
                // The end of the list: once more through the readings that had no answer.
                row = firstDueFrom(0);
                continue;
            }
            if (endRequested()) {
                end = End::Terminated;
                break;
            }
            if (list_.currentRow() != row)
                list_.moveTo(row);
            const SendOperation::Outcome outcome = list_.send();
            if (unansweredBefore[static_cast<std::size_t>(row)])
                front_.sentAgain(outcome);
            else
                front_.sent(outcome);
            if (outcome.unrecordable) {
                end = End::Unrecordable;
                break;
            }
            // Each silent reading costs four attempts up to their time-outs, while the
            // installation's lock keeps the next run waiting. A reading that never went out
            // (refused here, for its data) says nothing about the platform, and is not tried
            // again.
            const bool unanswered = outcome.posted && !outcome.answered;
            if (unanswered) {
                ++silent;
                unansweredBefore[static_cast<std::size_t>(row)] = true;
            } else {
                due[static_cast<std::size_t>(row)] = false;
                --progress_.due;
                ++progress_.reported;
                if (outcome.posted)
                    silent = 0;
            }
            if (silent == silentReadingsToPause) {
                if (progress_.pauses == pausesBeforeEnd) {
                    end = End::PlatformSilent;
                    break;
                }
                silent = 0;
                ++progress_.pauses;
                log_.add(QStringLiteral(" --- 平台连续 %1 次没有回答，%2后继续自动上传")
                             .arg(silentReadingsToPause)
                             .arg(pauseText(pacing_.resumePauseSeconds)));
                front_.paused(pacing_.resumePauseSeconds);
                if (!pause()) {
                    end = End::Terminated;
                    break;
                }
                log_.add(QStringLiteral(" --- 继续自动上传"));
                front_.resumed();
                row = firstDueFrom(0);
                continue;
            }
            if (endRequested()) {
                end = End::Terminated;
                break;
            }
            wait_(pacing_.sendIntervalMs);
            row = firstDueFrom(row + 1);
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
        log_.add(QStringLiteral(" --- 平台连续 %1 次没有回答，已暂停 %2 次，停止自动上传，%3 条读数未上传")
                     .arg(silentReadingsToPause)
                     .arg(pausesBeforeEnd)
                     .arg(progress_.due));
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
