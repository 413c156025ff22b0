#pragma once

#include "data/PendingSendLog.h"

#include <QString>

#include <cstddef>

namespace tevrok {

// The record of the report being sent, kept beside the pending file, so that no report the
// platform received goes without a send-log row, whenever the program ends. Before the report
// is posted its row is written and flushed to the disk as "posting"; once the attempts are
// over it is replaced by the row with its outcome; once the row is in the send log (or in the
// pending file) the entry goes. One run sends one report at a time, so the file holds one
// entry, or none.
//
// A start (the window's initialisation, tevrok-upload) calls recover() before it writes the
// pending rows: an entry left by a run that ended before it recorded becomes a pending row,
// with the answer it had, or with unknownOutcome when it ended while the report was out.
class SendJournal {
public:
    static constexpr const char* fileName = "send_journal.txt";
    // One entry is a few kilobytes; a longer file is an error that names it.
    static constexpr std::size_t readLimit = 1024 * 1024;

    explicit SendJournal(const QString& logFolder);

    QString path() const { return path_; }

    // The returnjson of a report whose answer was never recorded: the platform may have
    // received it.
    static QString unknownOutcome();

    // The report is about to be posted. Throws with the system's reason when the entry cannot
    // be written and flushed: the report must then not go out.
    void posting(const PendingSendLog::Row& row);
    // The attempts are over; row.values.returnJson holds the answer (empty when none came).
    // Throws like posting(); the "posting" entry then stays, which is still a record.
    void outcome(const PendingSendLog::Row& row);
    // The row is recorded: the entry goes. Throws when it cannot be removed.
    void clear();

    // Entries of a run that ended before recording them, moved to the pending file with the
    // log line " --- 发送结果未知：平台编号 " + number for each report whose answer was not
    // recorded. A line that is not an entry goes to the pending file as it is, where the
    // pending file's check sets it aside. Returns how many entries there were; throws when the
    // journal or the pending file cannot be read or written.
    int recover(PendingSendLog& pending, const PendingSendLog::Logged& logged);

private:
    void write(const PendingSendLog::Row& row, const char* state);

    QString path_;
};

} // namespace tevrok
