#pragma once

#include "data/PendingSendLog.h"

#include <QString>

#include <cstddef>

namespace tevrok {

// The record of the reports being sent, kept beside the pending file, so that no report the
// platform received goes without a send-log row, whenever the program ends. Before a report is
// posted its row is appended and flushed to the disk as "posting"; once the attempts are over
// the row with its outcome is appended after it; once the row is in the send log (or in the
// pending file) the report's entries leave the file. The file stays between reports, so that
// a report costs one flush of the file for each of the three and none of its folder. Files of
// earlier versions hold one entry, which reads as the last of its report.
//
// An entry leaves the file only once its row lasts elsewhere. Entries that a start could not
// record (the pending file cannot be written) stay, and the reports after them append their
// own beside them, up to readLimit: a start must be able to read the whole file. Every text of
// an entry is cut to its send-log column, which bounds an entry by entryLimit.
//
// A start (the window's initialisation, tevrok-upload) calls recover() before it writes the
// pending rows: an entry left by a run that ended before it recorded becomes a pending row,
// with the answer it had, or with unknownOutcome when it ended while the report was out.
class SendJournal {
public:
    static constexpr const char* fileName = "send_journal.txt";
    // The most of the file a start reads; a longer file is an error that names it.
    static constexpr std::size_t readLimit = 1024 * 1024;
    // More than the longest entry: the send log's columns hold 1320 characters of text, none of
    // which takes more than 6 bytes in an entry (a control character written as \uXXXX), and
    // the names, the times and the id add a few hundred.
    static constexpr std::size_t entryLimit = 16 * 1024;

    explicit SendJournal(const QString& logFolder);

    QString path() const { return path_; }

    // The returnjson of a report whose answer was never recorded: the platform may have
    // received it.
    static QString unknownOutcome();

    // The report is about to be posted: its entry goes after those in the file. Throws with
    // the reason when the entry cannot be written and flushed, or when the file has no room
    // left for it and its outcome below readLimit: the report must then not go out.
    void posting(const PendingSendLog::Row& row);
    // The attempts are over; row.values.returnJson holds the answer (empty when none came).
    // Throws like posting(); the "posting" entry then stays, which is still a record.
    void outcome(const PendingSendLog::Row& row);
    // The report of the last posting() is recorded: its entries go, the others stay. Throws
    // when they cannot be taken out, and then the file is as it was.
    void clear();
    // Whether the file holds entries (or something in its place that is not a file of
    // entries): reports that are not recorded yet.
    bool holdsEntries() const;

    // Entries of a run that ended before recording them, moved to the pending file with the
    // log line " --- 发送结果未知：平台编号 " + number for each report whose answer was not
    // recorded; of a report's entries (by its id) the last one counts. A last line without its
    // line end was cut off by the end of the run while it was written and is left out: cut off
    // as "posting", the report never went out (it is posted only once that entry is on the
    // disk); cut off as its outcome, the "posting" entry before it counts. Any other line that
    // is not an entry goes to the pending file as it is, where the pending file's check sets it
    // aside. Returns how many reports and such lines there were; throws when the journal or
    // the pending file cannot be read or written, and the entries then stay in the journal.
    int recover(PendingSendLog& pending, const PendingSendLog::Logged& logged);

private:
    // The entry's line, with its line end; the row's texts cut to their columns.
    static QByteArray lineOf(const PendingSendLog::Row& row, const char* state);
    void append(const QByteArray& line);

    QString path_;
    // The report of the last posting(), and whether the file held nothing else then.
    QString id_;
    bool alone_ = false;
};

} // namespace tevrok
