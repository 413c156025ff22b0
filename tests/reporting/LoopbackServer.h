#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tevrok::testing {

// An HTTP server on 127.0.0.1 and a free port, serving from a thread of its own while the
// test runs, and remembering every request it received. Handlers are registered on server()
// before start().
class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;
        int remotePort = 0;
        // When the request had been read, before any handler ran.
        std::chrono::system_clock::time_point received;
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }
    // Binds and starts serving; returns once the server accepts connections.
    void start();
    // Stops serving and frees the port; the destructor does it too.
    void stop();

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<Request> requests() const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

} // namespace tevrok::testing
