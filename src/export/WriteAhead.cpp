#include "export/WriteAhead.h"

#include <utility>

namespace tevrok {

WriteAheadDevice::WriteAheadDevice(const Put& put) : put_(put)
{
    open(QIODevice::WriteOnly);
    thread_ = std::thread([this] { writeOut(); });
}

WriteAheadDevice::~WriteAheadDevice()
{
    stop(true);
}

qint64 WriteAheadDevice::writeData(const char* data, qint64 size)
{
    if (refused_.load())
        return -1;
    filling_.append(data, size);
    if (filling_.size() >= pieceSize)
        handOver();
    return size;
}

void WriteAheadDevice::handOver()
{
    if (filling_.isEmpty())
        return;
    std::unique_lock lock(mutex_);
    // One piece waits beside the one being put.
    changed_.wait(lock, [this] { return waiting_.size() < 2 || refused_.load(); });
    waiting_.push_back(std::move(filling_));
    if (spare_.empty()) {
        filling_ = QByteArray();
        filling_.reserve(pieceSize + pieceSize / 8);
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
        filling_.resize(0);
    }
    changed_.notify_all();
}

bool WriteAheadDevice::finish()
{
    handOver();
    stop(false);
    return !refused_.load();
}

void WriteAheadDevice::stop(bool drop)
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        dropping_ = drop;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void WriteAheadDevice::writeOut()
{
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
        if (waiting_.empty() || dropping_ || refused_.load())
            return;
        QByteArray& piece = waiting_.front();
        lock.unlock();
        const bool taken = put_(std::string_view(piece.constData(), std::size_t(piece.size())));
        lock.lock();
        if (!taken)
            refused_.store(true);
        spare_.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
        changed_.notify_all();
    }
}

} // namespace tevrok
