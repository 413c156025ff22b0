#pragma once

#include "data/SqlDialect.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace tevrok {

class DataSet;

// Send-log rows the database could not take (locked too long, out of memory, gone), kept in a
// small file beside the day's activity logs until an insert works again. One JSON object per
// line, UTF-8, so that every value comes back exactly as it was kept; the file is replaced as
// a whole (platform::FileReplacement).
class PendingSendLog {
public:
    struct Row {
        SqlDialect::SendLogRow values;
        // When the row was first meant to be written; it becomes the row's sendtime.
        QDateTime sendTime;
    };
    // Receives an activity-log text (timestamp not included).
    using Logged = std::function<void(const QString& text)>;

    static constexpr const char* fileName = "pending_sendlog.txt";

    // The file in the activity log's folder.
    explicit PendingSendLog(const QString& logFolder);

    QString path() const { return path_; }

    // The kept rows, oldest first. A file that is missing holds none; one that cannot be read
    // throws.
    QList<Row> rows() const;
    // Keeps one more row; throws with the system's reason when the file cannot be written.
    void add(const Row& row);
    // Writes the kept rows to the send log, oldest first, each removed from the file only after
    // its insert succeeded, and logs " --- 补记发送记录：平台编号 " with each one's platform
    // number. Stops at the first insert that fails: the database is still unable, and the rest
    // stay kept. Returns how many were written.
    int writeTo(DataSet& scratch, const SqlDialect& sql, const Logged& logged);

private:
    // The file's lines as they are, including any this version cannot read, so that a rewrite
    // drops nothing but the rows written.
    QList<QByteArray> lines() const;
    void replace(const QList<QByteArray>& lines);

    QString path_;
};

} // namespace tevrok
