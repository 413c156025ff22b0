#pragma once

#include "reporting/SendResultText.h"

#include <QString>

namespace tevrok {

// How far a send sequence of the upload list (the automatic upload, a continuous send) has
// come: its rows, the reports sent so far and how they ended. The window's result panel shows
// its progress while the sequence runs and its outcome once it ends, and the close question
// says what quitting would stop.
class SendProgress {
public:
    enum class Sequence {
        AutomaticUpload, // the daily upload, also after its pause
        Continuous,      // "连续发送"
    };

    // rows: the rows the sequence is to report (the whole list for the upload, the current row
    // to the end for a continuous send).
    SendProgress(Sequence sequence, int rows) : sequence_(sequence), rows_(rows) {}

    // Counts one run of the send operation; one that did nothing (an empty list, the program
    // ending) is not a report.
    void add(const SendOperation::Outcome& outcome);
    // Counts a reading the automatic upload sent again, after it had no answer: this outcome
    // takes the place of that one, so that each reading counts once.
    void addAgain(const SendOperation::Outcome& outcome);
    // The upload's pause after unanswered reports; untilText: when it resumes, as the window
    // shows times. An empty text: it runs again.
    void setPaused(const QString& untilText) { pausedUntil_ = untilText; }
    bool paused() const { return !pausedUntil_.isEmpty(); }

    Sequence sequence() const { return sequence_; }
    int rows() const { return rows_; }
    int sent() const { return tally_.delivered + tally_.notDelivered + tally_.refused; }
    const SendResultText::Tally& tally() const { return tally_; }

    // While it runs: "自动上传：51/216", "自动上传：51/216，平台没有回答，暂停至 08:41:05",
    // "连续发送：5/10".
    QString progressText() const;
    // The sequence ends before its last row, for reason ("平台没有回答"). byOperator: the
    // operator asked for it ("停止"), so the rows left are no failure.
    void stop(const QString& reason, bool byOperator = false);
    // Once it has ended, at endedAt (a time as the window shows times): "自动上传完成 08:31:05：
    // 已送达 216 条，未送达 0 条，被拒绝 0 条"; stopped early, "自动上传中止 08:31:05（平台没有
    // 回答）：…，未发送 162 条".
    QString outcomeText(const QString& endedAt) const;
    // A run that could not start its sends (the automatic upload's selection failed), ended at
    // endedAt: "自动上传中止 08:00:11（无法选出上传记录：…）".
    static QString failureText(Sequence sequence, const QString& endedAt, const QString& reason);
    // Whether the outcome calls for the operator: a report not delivered or refused, or rows
    // left unsent by a stop the operator did not ask for.
    bool needsAttention() const;
    // For the close question, beside "退出程序吗？": "自动上传正在进行，已发送 51/216 条；退出将
    // 停止上传。"
    QString closingNote() const;

private:
    static QString name(Sequence sequence);
    int unsent() const;

    Sequence sequence_;
    int rows_;
    SendResultText::Tally tally_;
    QString pausedUntil_;
    QString stopReason_;
    bool stoppedByOperator_ = false;
};

} // namespace tevrok
