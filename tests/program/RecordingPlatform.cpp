#include "RecordingPlatform.h"

namespace tevrok::testing {

const QString RecordingPlatform::answer = QStringLiteral(R"({"code":200,"msg":"上报成功"})");

RecordingPlatform::RecordingPlatform()
{
    server_.server().Post(path, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer.toStdString(), "application/json");
    });
    server_.start();
}

} // namespace tevrok::testing
