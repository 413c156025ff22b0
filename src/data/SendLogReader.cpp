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
                  const SqlDialect::SendLogPosition& from, int limit)
    {
        if (cancelled(request))
            return;
        try {
            const SqlDialect& sql = SqlDialect::forProvider(target.provider);
            DataSet query(connect(target), sql);
            Page page = SendLogPages::read(query, sql, filter, from, limit, [&] { return cancelled(request); });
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
        if (cancelled(request))
            return;
        try {
            const SqlDialect& sql = SqlDialect::forProvider(target.provider);
            DataSet query(connect(target), sql);
            const std::optional<int> total =
                SendLogPages::count(query, sql, filter, cap, [&] { return cancelled(request); });
            if (total)
                answer(request,
                       [rows = *total](SendLogReader& reader, int request) { emit reader.counted(request, rows); });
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

SendLogReader::SendLogReader(QObject* parent) : QObject(parent), cancelledUpTo_(std::make_shared<std::atomic<int>>(0))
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
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->close(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

int SendLogReader::readPage(const Connection::Target& target, const SqlDialect::SendLogFilter& filter,
                            const SqlDialect::SendLogPosition& from, int limit)
{
    const int request = nextRequest_++;
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, request, target, filter, from, limit] {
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
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->close(); }, Qt::QueuedConnection);
}

} // namespace tevrok
