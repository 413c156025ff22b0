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

std::vector<RecordingPlatform::Post> RecordingPlatform::posts(const std::vector<LoopbackServer::Request>& requests,
                                                              std::size_t from, std::size_t to)
{
    std::vector<Post> result;
    for (std::size_t i = from; i < to && i < requests.size(); ++i) {
        Post post{requests[i].method, requests[i].path, {}, requests[i].body};
        for (const auto& [name, value] : requests[i].headers)
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
                post.headers.emplace(name, value);
        result.push_back(post);
    }
    return result;
}

void PrintTo(const RecordingPlatform::Post& post, std::ostream* out)
{
    *out << post.method << ' ' << post.path << ' ' << post.body;
    for (const auto& [name, value] : post.headers)
        *out << " [" << name << ": " << value << ']';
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
