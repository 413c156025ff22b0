/*
 * Judges one posted report and composes the complete answer, without doing any network work
 * itself. answer() checks the key first and then passes the body to reportProblem(); the first
 * check that fails decides the status, the message and the log line. The key is the only state,
 * and answering does not change it.
 */
#include "PlatformStandin.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <utility>

namespace tevrok::tools {

namespace {

// The "data" field is added only when there is something in it, so rejections carry just code and
// msg.
QByteArray document(int code, const QString& message, const QJsonObject& data = {})
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("msg"), message}};
    if (!data.isEmpty())
        object.insert(QStringLiteral("data"), data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The body as it arrived, on one line: line breaks and other control characters shown escaped.
QString printable(const QByteArray& body)
{
    QString line;
    // Decoding first keeps Chinese text readable in the log. A tab, for example, comes out as
    // \x09.
    for (const QChar c : QString::fromUtf8(body)) {
        if (c == QLatin1Char('\n'))
            line += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            line += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

} // namespace

PlatformStandin::PlatformStandin(QString apiKey) : apiKey_(std::move(apiKey)) {}

PlatformStandin::Answer PlatformStandin::answer(const std::optional<QString>& apiKey, const QByteArray& body) const
{
    // A header that is present but different counts as wrong, and only nullopt as missing. The
    // body is not examined, merely logged.
    if (!apiKey || *apiKey != apiKey_)
        return {401, document(401, QStringLiteral("apikey无效")),
                QStringLiteral("rejected 401 (%1) %2")
                    .arg(apiKey ? QStringLiteral("wrong apikey") : QStringLiteral("no apikey"), printable(body))};

    const QString problem = reportProblem(body);
    if (!problem.isEmpty())
        return {400, document(400, QStringLiteral("数据格式错误：") + problem),
                QStringLiteral("rejected 400 (%1) %2").arg(problem, printable(body))};

    // Parsed a second time without checks, because reportProblem() has just established an object
    // with a string stationNo.
    const QString stationNo = QJsonDocument::fromJson(body).object().value(QStringLiteral("stationNo")).toString();
    return {200, document(200, QStringLiteral("上报成功"), {{QStringLiteral("stationNo"), stationNo}}),
            QStringLiteral("accepted %1").arg(printable(body))};
}

// The checks build on one another, from syntax through object and field names to types and time
// format, and the first problem found is returned.
QString PlatformStandin::reportProblem(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("不是JSON文档（%1）").arg(error.errorString());
    if (!parsed.isObject())
        return QStringLiteral("不是JSON对象");
    const QJsonObject report = parsed.object();
    // keys() returns the names sorted, so this list must stay in alphabetical order. The order of
    // fields in the body does not matter, but a missing or additional one fails.
    const QStringList expected{QStringLiteral("readTime"), QStringLiteral("stationNo"), QStringLiteral("volume")};
    if (report.keys() != expected)
        return QStringLiteral("字段应为 volume、stationNo、readTime，收到 %1")
            .arg(report.keys().join(QLatin1Char(',')));
    // JSON has one number type, so 12 and 12.5 both pass, while the string "12" does not.
    if (!report.value(QStringLiteral("volume")).isDouble())
        return QStringLiteral("volume 不是数字");
    if (!report.value(QStringLiteral("stationNo")).isString())
        return QStringLiteral("stationNo 不是字符串");
    if (!report.value(QStringLiteral("readTime")).isString())
        return QStringLiteral("readTime 不是字符串");

    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    const QString readTime = report.value(QStringLiteral("readTime")).toString();
    // The pattern fixes the number of digits; the conversion then rejects values such as month 13
    // or hour 25, which fit the pattern.
    if (!form.match(readTime).hasMatch() ||
        !QDateTime::fromString(readTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        return QStringLiteral("readTime 应为 yyyy-MM-dd HH:mm:ss，收到 %1").arg(readTime);
    return {};
}

} // namespace tevrok::tools
