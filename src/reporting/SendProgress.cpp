#include "reporting/SendProgress.h"

#include <algorithm>

namespace tevrok {

void SendProgress::add(const SendOperation::Outcome& outcome)
{
    tally_.add(outcome);
}

void SendProgress::addAgain(const SendOperation::Outcome& outcome)
{
    if (!outcome.attempted)
        return;
    tally_.notDelivered = std::max(0, tally_.notDelivered - 1);
    tally_.add(outcome);
}

QString SendProgress::name(Sequence sequence)
{
    return sequence == Sequence::AutomaticUpload ? QStringLiteral("自动上传") : QStringLiteral("连续发送");
}

QString SendProgress::progressText() const
{
    QString text = QStringLiteral("%1：%2/%3").arg(name(sequence_)).arg(sent()).arg(rows_);
    if (paused())
        text += QStringLiteral("，平台没有回答，暂停至 ") + pausedUntil_;
    return text;
}

void SendProgress::stop(const QString& reason, bool byOperator)
{
    stopReason_ = reason;
    stoppedByOperator_ = byOperator;
}

int SendProgress::unsent() const
{
    return std::max(0, rows_ - sent());
}

QString SendProgress::outcomeText(const QString& endedAt) const
{
    const bool stopped = !stopReason_.isEmpty();
    QString text = QStringLiteral("%1%2 %3").arg(name(sequence_),
                                                 stopped ? QStringLiteral("中止") : QStringLiteral("完成"), endedAt);
    if (stopped)
        text += QStringLiteral("（%1）").arg(stopReason_);
    text += QStringLiteral("：已送达 %1 条，未送达 %2 条，被拒绝 %3 条")
                .arg(tally_.delivered)
                .arg(tally_.notDelivered)
                .arg(tally_.refused);
    if (stopped && unsent() > 0)
        text += QStringLiteral("，未发送 %1 条").arg(unsent());
    return text;
}

QString SendProgress::failureText(Sequence sequence, const QString& endedAt, const QString& reason)
{
    return QStringLiteral("%1中止 %2（%3）").arg(name(sequence), endedAt, reason);
}

bool SendProgress::needsAttention() const
{
    return tally_.notDelivered > 0 || tally_.refused > 0 ||
           (!stopReason_.isEmpty() && !stoppedByOperator_ && unsent() > 0);
}

QString SendProgress::closingNote() const
{
    const QString done = QStringLiteral("已发送 %1/%2 条").arg(sent()).arg(rows_);
    if (sequence_ == Sequence::Continuous)
        return QStringLiteral("连续发送正在进行，%1；退出将停止发送。").arg(done);
    if (paused())
        return QStringLiteral("自动上传因平台没有回答而暂停，%1，将于 %2 继续；退出将停止上传。")
            .arg(done, pausedUntil_);
    return QStringLiteral("自动上传正在进行，%1；退出将停止上传。").arg(done);
}

} // namespace tevrok
