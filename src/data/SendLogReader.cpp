#include "data/SendLogReader.h"

#include "data/DataSet.h"

#include <exception>
#include <utility>

namespace tevrok {

// Lives on the reader's thread with its connection and runs the requests there.
class SendLogReader::Worker : public QObject {
public:
    Worker(SendLogReader& reader, std::shared_ptr<std::atomic<int>> cancelledUpTo)
        : reader_(reader), cancelledUpTo_(std::move(cancelledUpTo))
    {
    }

    void readPage(int request, const Connection::Target& target, const SqlDialect::SendLogFilter& filter,
                  SqlDialect::SendLogPosition from, int limit)
    {
        if (cancelled(request))
            return;
        try {
            const SqlDialect& sql = SqlDialect::forProvider(target.provider);
            DataSet query(connect(target), sql);
            Page page;
            bool named = false;
            std::optional<SqlDialect::SendLogPosition> at = from;
            while (at && page.rows.size() < limit && !cancelled(request)) {
                const int wanted = limit - page.rows.size();
                query.setStatement(sql.selectSendLogPage(filter, *at, wanted));
                query.open();
                if (!named) {
                    page.names = query.fieldNames();
                    page.types = query.fieldTypes();
                    named = true;
                }
                const int got = query.recordCount();
                if (page.rows.isEmpty())
                    page.rows = query.rows();
                else
                    page.rows.appendRows(query.rows());
                if (got == wanted)
                    at = after(query, *at);
                else if (!at->undated && !filter.byDate)
                    at = SqlDialect::SendLogPosition{true, true, {}, 0};
                else
                    at.reset();
                query.close();
            }
            page.next = at;
            answer(request, [page = std::move(page)](SendLogReader& reader, int request) {
                emit reader.pageRead(request, page);
            });
        } catch (const std::exception& error) {
            fail(request, error);
        }
    }

    void count(int request, const Connection::Target& target, const SqlDialect::SendLogFilter& filter,
               std::optional<int> cap)
    {
        try {
            const SqlDialect& sql = SqlDialect::forProvider(target.provider);
            DataSet query(connect(target), sql);
            int total = 0;
            for (const bool undated : {false, true}) {
                if (undated && filter.byDate)
                    break;
                SqlDialect::SendLogPosition from{undated, true, {}, 0};
                while (true) {
                    if (cancelled(request))
                        return;
                    const int wanted = cap ? std::min(countStep, *cap - total) : countStep;
                    if (wanted <= 0)
                        break;
                    query.setStatement(sql.selectSendLogRowAt(filter, from, wanted));
                    query.open();
                    if (!query.isEmpty()) {
                        total += wanted;
                        from = after(query, from);
                        query.close();
                        continue;
                    }
                    query.setStatement(sql.countSendLogRows(filter, from, wanted));
                    query.open();
                    total += query.integer(QStringLiteral("n"));
                    query.close();
                    break;
                }
            }
            answer(request, [total](SendLogReader& reader, int request) { emit reader.counted(request, total); });
        } catch (const std::exception& error) {
            fail(request, error);
        }
    }

    void close() { connection_.reset(); }

private:
    bool cancelled(int request) const { return request <= cancelledUpTo_->load(); }

    Connection& connect(const Connection::Target& target)
    {
        const auto same = [](const Connection::Target& a, const Connection::Target& b) {
            return a.provider == b.provider && a.connectionString == b.connectionString && a.password == b.password &&
                   a.connectOptions == b.connectOptions && a.unusable == b.unusable;
        };
        if (!connection_ || !same(connection_->target(), target)) {
            connection_ = std::make_unique<Connection>();
            connection_->setTarget(target);
        }
        return *connection_;
    }

    // The position after the last row the query read, in the same part of the list.
    static SqlDialect::SendLogPosition after(const DataSet& query, const SqlDialect::SendLogPosition& part)
    {
        const int last = query.recordCount() - 1;
        return {part.undated, false, query.valueAt(last, query.fieldIndex(QStringLiteral("sendtime"))),
                query.valueAt(last, query.fieldIndex(QStringLiteral("xh"))).toLongLong()};
    }

    template <class Emit> void answer(int request, Emit emitAnswer)
    {
        // The cancel is looked at again on the reader's thread, where it is made.
        QMetaObject::invokeMethod(
            &reader_,
            [&reader = reader_, cancelledUpTo = cancelledUpTo_, request, emitAnswer = std::move(emitAnswer)] {
                if (request > cancelledUpTo->load())
                    emitAnswer(reader, request);
            },
            Qt::QueuedConnection);
    }

    void fail(int request, const std::exception& error)
    {
        answer(request, [message = QString::fromUtf8(error.what())](SendLogReader& reader, int request) {
            emit reader.failed(request, message);
        });
    }

    SendLogReader& reader_;
    std::shared_ptr<std::atomic<int>> cancelledUpTo_;
    std::unique_ptr<Connection> connection_;
};

SendLogReader::SendLogReader(QObject* parent)
    : QObject(parent), cancelledUpTo_(std::make_shared<std::atomic<int>>(0))
{
    worker_ = new Worker(*this, cancelledUpTo_);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName(QStringLiteral("SendLogReader"));
    thread_.start();
}

SendLogReader::~SendLogReader()
{
    cancel();
    // The connection is closed on the thread that made it; then the worker goes with the thread.
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->close(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

int SendLogReader::readPage(const Connection::Target& target, const SqlDialect::SendLogFilter& filter,
                            const SqlDialect::SendLogPosition& from, int limit)
{
    const int request = nextRequest_++;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, request, target, filter, from, limit] {
            worker->readPage(request, target, filter, from, limit);
        },
        Qt::QueuedConnection);
    return request;
}

int SendLogReader::count(const Connection::Target& target, const SqlDialect::SendLogFilter& filter,
                         std::optional<int> cap)
{
    const int request = nextRequest_++;
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, request, target, filter, cap] { worker->count(request, target, filter, cap); },
        Qt::QueuedConnection);
    return request;
}

void SendLogReader::cancel()
{
    cancelledUpTo_->store(nextRequest_ - 1);
}

void SendLogReader::close()
{
    QMetaObject::invokeMethod(worker_, [worker = worker_] { worker->close(); }, Qt::QueuedConnection);
}

} // namespace tevrok
