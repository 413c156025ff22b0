#pragma once

#include "data/SendLogReader.h"
#include "data/SqlDialect.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tevrok {

class Connection;
class DataSet;

// The send-log list (ADOQuery3) as the page shows it, read by a SendLogReader off the window's
// thread: a reload opens the data set on the first page of rows as soon as it arrives and moves
// to the remembered row (fetching the pages before it); further pages come as the grid scrolls
// to the end (the data set's row fetcher), each a short statement of its own; the number of rows
// comes last, counted on the reader's thread, for the footer. The rows and their order are the
// list's own: with neither a platform number nor a date range, the newest 1000 rows; otherwise
// every row that matches, newest first. What the list holds grows with what the operator has
// scrolled through, not with the size of the range.
class SendLogList : public QObject {
    Q_OBJECT
public:
    static constexpr int pageRows = 500;
    // The list without conditions.
    static constexpr int recentRows = 1000;

    // Reads what connection is connected to; its close closes the reader's connection too.
    SendLogList(Connection& connection, DataSet& list, QObject* parent = nullptr);

    // Reload with these conditions: the data set closes now and opens when the first rows are
    // read; with remembered (1-based) the list is read up to that row, which becomes current
    // when the new list has it.
    void refresh(const SqlDialect::SendLogFilter& filter, int remembered = 0);
    // Stops the reading under way: the list keeps the rows read so far, and is that long.
    void cancel();

    // Reading or counting under way.
    bool busy() const { return pageRequest_ != 0 || countRequest_ != 0; }
    // The list's number of rows once known.
    std::optional<int> rowCount() const { return rowCount_; }
    // The conditions of the last reload, and where the rows after those the data set holds
    // begin: none when it holds them all.
    const SqlDialect::SendLogFilter& filter() const { return filter_; }
    const std::optional<SqlDialect::SendLogPosition>& nextPosition() const { return next_; }

signals:
    void busyChanged(bool busy);
    // The number of rows is known.
    void counted(int rows);
    // A reading failed with the server's message; the list stays as it was.
    void failed(const QString& message);

private:
    std::optional<int> cap() const;
    void requestPage();
    void pageRead(int request, const SendLogReader::Page& page);
    void countRead(int request, int rows);
    void readingFailed(int request, const QString& message);
    void setCount(int rows);
    void reportBusy(bool before);

    Connection& connection_;
    DataSet& list_;
    SendLogReader reader_;
    SqlDialect::SendLogFilter filter_;
    std::optional<SqlDialect::SendLogPosition> next_;
    bool opened_ = false;
    int remembered_ = 0;
    int pageRequest_ = 0;
    int countRequest_ = 0;
    std::optional<int> rowCount_;
};

} // namespace tevrok
