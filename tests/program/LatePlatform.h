#pragma once

#include "ClosedPort.h"

#include <httplib.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tevrok::testing {

// The platform after an outage, on 127.0.0.1: every connection to its port is refused (the port
// stays taken, nothing listens) until it comes back, then it answers every report on its
// reporting path as RecordingPlatform does and keeps the reports it answered.
class LatePlatform {
public:
    LatePlatform();
    ~LatePlatform();
    LatePlatform(const LatePlatform&) = delete;
    LatePlatform& operator=(const LatePlatform&) = delete;

    QString reportingAddress() const;
    // Comes back `away` from now, on a thread of its own.
    void comeBackAfter(std::chrono::milliseconds away);
    // The bodies of the reports it answered, in the order they came.
    std::vector<std::string> answered() const;

private:
    ClosedPort port_;
    httplib::Server server_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable ending_;
    bool stopping_ = false;
    bool bound_ = false;
    std::vector<std::string> answered_;
};

} // namespace tevrok::testing
