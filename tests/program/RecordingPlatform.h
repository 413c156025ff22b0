#pragma once

#include "reporting/LoopbackServer.h"

#include <QString>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tevrok::testing {

// The provincial platform as the program meets it, on 127.0.0.1 and a free port: it answers
// every report on its reporting path as the platform does, and records each request with the
// time it arrived.
class RecordingPlatform {
public:
    // A request as the program made it: what the server adds about the connection left out.
    struct Post {
        std::string method;
        std::string path;
        std::multimap<std::string, std::string> headers;
        std::string body;
        bool operator==(const Post&) const = default;
    };
    // The posts of requests[from] up to requests[to].
    static std::vector<Post> posts(const std::vector<LoopbackServer::Request>& requests, std::size_t from,
                                   std::size_t to);

    static constexpr const char* path = "/waterConservation/useWater/";
    // The platform's answer to an accepted report.
    static const QString answer;

    RecordingPlatform();

    QString reportingAddress() const { return QString::fromStdString(server_.url(path)); }
    std::vector<LoopbackServer::Request> requests() const { return server_.requests(); }
    // Waits until `count` requests have arrived, looking every `poll`; false after `timeout`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds poll = std::chrono::milliseconds(20)) const;

private:
    LoopbackServer server_;
};

void PrintTo(const RecordingPlatform::Post& post, std::ostream* out);

} // namespace tevrok::testing
