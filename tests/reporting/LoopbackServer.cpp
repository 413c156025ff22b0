#include "LoopbackServer.h"

#include <chrono>
#include <stdexcept>

namespace tevrok::testing {

namespace {

// Each connection is served on one thread from its routing to its answer, so the time taken
// before routing is still this thread's when the request is recorded.
thread_local std::chrono::system_clock::time_point requestReceived;

} // namespace

LoopbackServer::LoopbackServer()
{
    server_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestReceived = std::chrono::system_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Recorded before the answer is written, so a request is on the list by the time its
    // client has the answer (the logger only runs afterwards).
    server_.set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(
            {request.method, request.path, request.headers, request.body, request.remote_port, requestReceived});
    });
}

LoopbackServer::~LoopbackServer()
{
    stop();
}

void LoopbackServer::start()
{
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ < 0)
        throw std::runtime_error("Cannot bind a port on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop()
{
    if (!thread_.joinable())
        return;
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace tevrok::testing
