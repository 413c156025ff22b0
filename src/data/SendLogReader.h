#pragma once

#include "data/Connection.h"
#include "data/SendLogPages.h"
#include "data/SqlDialect.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace tevrok {

// Reads the send-log list on a thread of its own, through a database connection of its own: a
// page of rows, or the number of rows, each as a run of short statements that the send log's
// indexes answer, so that the window's thread never waits for them and no statement stays open
// between them (on SQLite an open read would hold back the upload's inserts until it ended).
// The connection is made on the first request with the target it names, logs nothing, and is
// closed by close() (it opens again at the next request) and with the reader.
//
// Requests run one after another, in the order made. Each answer names its request and comes
// in a signal on the thread that made the reader; cancel() drops the answers of every request
// made so far, and a count stops at its next step (a statement under way runs to its end).
class SendLogReader : public QObject {
    Q_OBJECT
public:
    using Page = SendLogPages::Page;

    explicit SendLogReader(QObject* parent = nullptr);
    ~SendLogReader() override;
    SendLogReader(const SendLogReader&) = delete;
    SendLogReader& operator=(const SendLogReader&) = delete;

    // At most limit rows of the list from the position on; the rows without a send time follow
    // those with one when the filter takes them. Answered by pageRead or failed.
    int readPage(const Connection::Target& target, const SqlDialect::SendLogFilter& filter,
                 const SqlDialect::SendLogPosition& from, int limit);
    // The list's number of rows, but no more than cap when there is one. Answered by counted
    // or failed.
    int count(const Connection::Target& target, const SqlDialect::SendLogFilter& filter, std::optional<int> cap);
    void cancel();
    void close();

signals:
    void pageRead(int request, const tevrok::SendLogReader::Page& page);
    void counted(int request, int rows);
    void failed(int request, const QString& message);

private:
    class Worker;

    QThread thread_;
    Worker* worker_;
    int nextRequest_ = 1;
    // Requests up to this one are cancelled; read by the worker between statements.
    std::shared_ptr<std::atomic<int>> cancelledUpTo_;
};

} // namespace tevrok
