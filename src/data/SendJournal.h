#pragma once

#include "data/PendingSendLog.h"

#include <QString>

#include <cstddef>

namespace tevrok {

// The record of the report being sent, kept beside the pending file, so that no report the
// platform received goes without a send-log row, whenever the program ends. Before the report
// is posted its row is appended and flushed to the disk as "posting"; once the attempts are
// over the row with its outcome is appended after it; once the row is in the send log (or in
// the pending file) the file is emptied. The file stays between reports, so that a report
// costs one flush of the file for each of the three and none of its folder. One run sends one
// report at a time: the file holds one report's entries, or none. Files of earlier versions
// hold one entry, which reads as the last of its report.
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
    // be written and flushed: the report must then not go out. Entries still in the file (an
    // earlier clear() failed, so their rows are recorded) are replaced by this one.
    void posting(const PendingSendLog::Row& row);
    // The attempts are over; row.values.returnJson holds the answer (empty when none came).
    // Throws like posting(); the "posting" entry then stays, which is still a record.
    void outcome(const PendingSendLog::Row& row);
    // The row is recorded: the entries go. Throws when they cannot be.
    void clear();

    // Entries of a run that ended before recording them, moved to the pending file with the
    // log line " --- 发送结果未知：平台编号 " + number for each report whose answer was not
    // recorded; of a report's entries (by its id) the last one counts. A last line without its
    // line end was cut off by the end of the run while it was written and is left out: cut off
    // as "posting", the report never went out (it is posted only once that entry is on the
    // disk); cut off as its outcome, the "posting" entry before it counts. Any other line that
    // is not an entry goes to the pending file as it is, where the pending file's check sets it
    // aside. Returns how many reports and such lines there were; throws when the journal or
    // the pending file cannot be read or written.
    int recover(PendingSendLog& pending, const PendingSendLog::Logged& logged);

private:
    // The entry's line, with its line end.
    static QByteArray lineOf(const PendingSendLog::Row& row, const char* state);
    // Appends line; with emptyFirst, only to an empty (or missing) file, else the file is
    // replaced by line.
    void write(const QByteArray& line, bool emptyFirst);

    QString path_;
};

} // namespace tevrok
