#include "RecordingPlatform.h"

#include <thread>

namespace tevrok::testing {

const QString RecordingPlatform::answer = QStringLiteral(R"({"code":200,"msg":"上报成功"})");

RecordingPlatform::RecordingPlatform()
{
    server_.server().Post(path, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer.toStdString(), "application/json");
    });
    server_.start();
}

bool RecordingPlatform::waitForRequests(std::size_t count, std::chrono::milliseconds timeout,
                                        std::chrono::milliseconds poll) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server_.requests().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace tevrok::testing
