#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tevrok::tools {

// What the demo's stand-in for the provincial platform makes of one report posted to its
// reporting address: it accepts a report only with the right API key and a body that is the
// reading report the program sends, and answers with a small JSON document either way.
class PlatformStandin {
public:
    struct Answer {
        int status;      // HTTP status of the answer
        QByteArray body; // JSON document, UTF-8
        QString logLine; // one line for the stand-in's output, without a line break
    };

    explicit PlatformStandin(QString apiKey);

    // apiKey: the request's "apikey" header, nullopt when it has none.
    //   right key, well-formed report: 200 {"code":200,"msg":"上报成功","data":{"stationNo":...}}
    //   missing or wrong key:          401 {"code":401,"msg":"apikey无效"}
    //   malformed body:                400 {"code":400,"msg":"数据格式错误：<what is wrong>"}
    Answer answer(const std::optional<QString>& apiKey, const QByteArray& body) const;

    // Empty when body is a JSON object with exactly the number "volume", the string
    // "stationNo" and the string "readTime" in the form "yyyy-MM-dd HH:mm:ss"; otherwise what is
    // wrong with it.
    static QString reportProblem(const QByteArray& body);

private:
    QString apiKey_;
};

} // namespace tevrok::tools
