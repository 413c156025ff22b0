#pragma once

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace tevrok {

// A device that hands what is written to it to put on a thread of its own, in pieces of a MiB,
// while the writer goes on making the next bytes: the disk's part of an export and the
// format's run side by side. One piece waits while one is put; beyond that the writer waits
// for the disk. Once put refuses a piece (returns false) it is given nothing more and the
// device refuses every later write, which ends the writer.
class WriteAheadDevice : public QIODevice {
public:
    using Put = std::function<bool(std::string_view)>;

    // put must outlive the device and throw nothing; it is called on the device's thread only,
    // one piece after another in the order they were written.
    explicit WriteAheadDevice(const Put& put);
    // Stops the thread: pieces not yet given to put are dropped.
    ~WriteAheadDevice() override;
    WriteAheadDevice(const WriteAheadDevice&) = delete;
    WriteAheadDevice& operator=(const WriteAheadDevice&) = delete;

    // Hands over the rest and waits until put has taken every piece: false when it refused one.
    bool finish();

    static constexpr qsizetype pieceSize = 1 << 20;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void handOver();
    void stop(bool drop);
    void writeOut();

    const Put& put_;
    QByteArray filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Full pieces in the order written, the first one being put while busy_.
    std::deque<QByteArray> waiting_;
    // Pieces put already, kept for their room.
    std::vector<QByteArray> spare_;
    bool busy_ = false;
    bool stopping_ = false;
    bool dropping_ = false;
    std::atomic<bool> refused_{false};
    std::thread thread_;
};

} // namespace tevrok
