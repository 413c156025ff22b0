#pragma once

#include "data/SqlDialect.h"
#include "platform/OwnFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>

namespace tevrok {

class DataSet;

// Send-log rows the database could not take (locked too long, out of memory, gone), kept in a
// small file beside the day's activity logs until an insert works again. One JSON object per
// line, UTF-8, so that every value comes back exactly as it was kept; the file is replaced as
// a whole (platform::FileReplacement).
//
// An entry that cannot be written (not a complete row, or one the database refuses while it
// takes others) is moved to a second file beside it, refusedFileName, with a log line: it is
// neither tried again at every start nor dropped.
class PendingSendLog {
public:
    struct Row {
        SqlDialect::SendLogRow values;
        // When the row was first meant to be written; it becomes the row's sendtime.
        QDateTime sendTime;
        // Names the report among those of a run, so that a row written later is known as its
        // own; empty in rows kept by earlier versions.
        QString id = {};
    };
    // Receives an activity-log text (timestamp not included).
    using Logged = std::function<void(const QString& text)>;

    // What one writeTo() did.
    struct Written {
        // The ids of the rows written to the send log, oldest first (an id is empty for rows
        // kept without one).
        QStringList ids;
        // Entries moved to the refused file.
        int setAside = 0;
    };

    static constexpr const char* fileName = "pending_sendlog.txt";
    static constexpr const char* refusedFileName = "pending_sendlog_refused.txt";

    // The file in the activity log's folder.
    explicit PendingSendLog(const QString& logFolder);

    QString path() const { return path_; }
    QString refusedPath() const { return refusedPath_; }

    // One row as a line of the file (without its line end), and back. A line is a row when it
    // is a JSON object holding every field with its type: the texts as strings, readTime as a
    // date-time text or null, sendtime as a date-time text, id (optional) as a string. Anything
    // else gives nothing, with the reason in why.
    static QByteArray lineOf(const Row& row);
    static std::optional<Row> rowOf(const QByteArray& line, QString* why = nullptr);

    // The kept rows, oldest first (lines that are not rows left out). A file that is missing
    // holds none; one that cannot be read throws.
    QList<Row> rows() const;
    // Keeps more rows after those kept; throws with the system's reason when the file cannot
    // be written.
    void add(const Row& row);
    // lines: entries as another file held them, which writeTo() checks like any other.
    void add(const QList<Row>& rows, const QList<QByteArray>& lines = {});
    // Writes the kept rows to the send log in one transaction, oldest first, logging
    // " --- 补记发送记录：平台编号 " with each one's platform number, then rewrites the file once
    // with what is left. When an insert fails the transaction is rolled back: if the database
    // took rows just before (an earlier insert of this transaction, or one the caller made,
    // databaseTakesRows), that entry is refused for what it holds and set aside, and the rest
    // are written again; otherwise the database is still unable and every row stays kept.
    // A crash between the commit and the rewrite leaves rows written and still kept: recorded
    // twice rather than not at all.
    Written writeTo(DataSet& scratch, const SqlDialect& sql, const Logged& logged, bool databaseTakesRows = false);

    // The most of the file that is read: some 10,000 rows of the longest kind. A longer file is
    // an error that names it, not a read without end.
    static constexpr std::size_t readLimit = 64 * 1024 * 1024;

    // The file of that path as one of the program's own (platform::OwnFile): the log folder and
    // the file itself are never followed if they are links.
    static platform::OwnFile ownFile(const QString& path);

private:
    // The file's lines as they are, including any this version cannot read.
    static QList<QByteArray> linesOf(const QString& path);
    static void replace(const QString& path, const QList<QByteArray>& lines);

    QString path_;
    QString refusedPath_;
};

} // namespace tevrok
