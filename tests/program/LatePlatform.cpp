#include "LatePlatform.h"

#include "fixtures/RecordingPlatform.h"

#include <gtest/gtest.h>

namespace tevrok::testing {

LatePlatform::LatePlatform()
{
    server_.Post(RecordingPlatform::path, [this](const httplib::Request& request, httplib::Response& response) {
        {
            const std::lock_guard lock(mutex_);
            answered_.push_back(request.body);
        }
        response.set_content(RecordingPlatform::answer.toStdString(), "application/json");
    });
}

LatePlatform::~LatePlatform()
{
    bool bound = false;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        bound = bound_;
    }
    ending_.notify_all();
    if (bound) {
        // A stop before the server runs would be missed.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server_.stop();
    }
    if (thread_.joinable())
        thread_.join();
}

QString LatePlatform::reportingAddress() const
{
    return port_.url(QString::fromLatin1(RecordingPlatform::path));
}

void LatePlatform::comeBackAfter(std::chrono::milliseconds away)
{
    thread_ = std::thread([this, away] {
        {
            std::unique_lock lock(mutex_);
            if (ending_.wait_for(lock, away, [this] { return stopping_; }))
                return;
            // The port was never listened on, so it is free at once for the server.
            port_.release();
            if (!server_.bind_to_port("127.0.0.1", port_.port())) {
                ADD_FAILURE() << "cannot listen on 127.0.0.1:" << port_.port();
                return;
            }
            bound_ = true;
        }
        server_.listen_after_bind();
    });
}

std::vector<std::string> LatePlatform::answered() const
{
    const std::lock_guard lock(mutex_);
    return answered_;
}

} // namespace tevrok::testing
