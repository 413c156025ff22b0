// The demo's platform stand-in: its rules for a report, and the program itself receiving what
// the transport posts.
#include "PlatformStandin.h"

#include "net/PlatformTransport.h"
#include "reporting/ReadingReport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using tevrok::PlatformTransport;
using tevrok::ReadingReport;
using tevrok::tools::PlatformStandin;

namespace {

const QByteArray exampleReport = "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}";

QJsonObject parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(PlatformStandin, AcceptsTheReportWithTheRightKey)
{
    const auto answer = PlatformStandin(QStringLiteral("demo-key")).answer(QStringLiteral("demo-key"), exampleReport);
    EXPECT_EQ(answer.status, 200);
    const QJsonObject document = parsed(answer.body);
    EXPECT_EQ(document.value(QStringLiteral("code")).toInt(), 200);
    EXPECT_EQ(document.value(QStringLiteral("msg")).toString(), QStringLiteral("上报成功"));
    EXPECT_EQ(document.value(QStringLiteral("data")).toObject().value(QStringLiteral("stationNo")).toString(),
              QStringLiteral("208"));
    EXPECT_EQ(answer.logLine, QStringLiteral("accepted ") + QString::fromUtf8(exampleReport));
}

TEST(PlatformStandin, RefusesAMissingOrWrongKeyBeforeLookingAtTheBody)
{
    const PlatformStandin standin(QStringLiteral("demo-key"));
    for (const std::optional<QString>& key :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>("Demo-Key")}) {
        const auto answer = standin.answer(key, "not json");
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(parsed(answer.body).value(QStringLiteral("code")).toInt(), 401);
        EXPECT_TRUE(answer.logLine.startsWith(QStringLiteral("rejected 401"))) << answer.logLine.toStdString();
    }
}

TEST(PlatformStandin, RefusesABodyThatIsNotTheReport)
{
    const QByteArray malformed[] = {
        "",
        "{\"volume\": 356,\"stationNo\": \"208\"",
        "[356, \"208\", \"2023-12-01 08:30:15\"]",
        "{\"volume\": ,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}",
        "{\"volume\": \"356\",\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\"}",
        "{\"volume\": 356,\"stationNo\": 208,\"readTime\": \"2023-12-01 08:30:15\"}",
        "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08.30.15\"}",
        "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-13-01 08:30:15\"}",
        "{\"volume\": 356,\"stationNo\": \"208\",\"readTime\": \"2023-12-01 08:30:15\",\"extra\": 1}",
        "{\"volume\": 356,\"readTime\": \"2023-12-01 08:30:15\"}",
    };
    const PlatformStandin standin(QStringLiteral("demo-key"));
    for (const QByteArray& body : malformed) {
        const auto answer = standin.answer(QStringLiteral("demo-key"), body);
        EXPECT_EQ(answer.status, 400) << body.toStdString();
        const QJsonObject document = parsed(answer.body);
        EXPECT_EQ(document.value(QStringLiteral("code")).toInt(), 400) << body.toStdString();
        EXPECT_TRUE(document.value(QStringLiteral("msg")).toString().startsWith(QStringLiteral("数据格式错误：")));
        EXPECT_FALSE(answer.logLine.contains(QLatin1Char('\n'))) << body.toStdString();
    }
}

TEST(PlatformStandin, LogLineOfABodyWithLineBreaksStaysOneLine)
{
    const auto answer = PlatformStandin(QStringLiteral("k")).answer(QStringLiteral("k"), "{\n\"volume\": 1\r\n}");
    EXPECT_EQ(answer.status, 400);
    EXPECT_TRUE(answer.logLine.endsWith(QStringLiteral("{\\n\"volume\": 1\\r\\n}"))) << answer.logLine.toStdString();
}

// The stand-in program on a port of its own choosing, stopped with SIGTERM at the end.
class RunningStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        process.setProgram(QStringLiteral(TEVROK_PLATFORM_STANDIN));
        process.setArguments(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--apikey"), QStringLiteral("demo-key")});
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000));
        ASSERT_TRUE(process.waitForReadyRead(5000));
        const QString first = QString::fromUtf8(process.readLine()).trimmed();
        const auto match =
            QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:\\d+/\\S+)$")).match(first);
        ASSERT_TRUE(match.hasMatch()) << first.toStdString();
        url = match.captured(1);
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }

    bool post(const QString& key, const QByteArray& body, QString& responseText)
    {
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        return PlatformTransport().post(url, key, responseText, buffer);
    }
    QString nextOutputLine()
    {
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    QProcess process;
    QString url;
};

TEST_F(RunningStandin, ReceivesAndPrintsEachReportAndStopsOnTerminate)
{
    const ReadingReport report(QStringLiteral("356"), QStringLiteral("208"),
                               QDateTime(QDate(2023, 12, 1), QTime(8, 30, 15)));
    QString responseText;
    ASSERT_TRUE(post(QStringLiteral("demo-key"), report.body(), responseText));
    EXPECT_EQ(parsed(responseText.toUtf8()).value(QStringLiteral("msg")).toString(), QStringLiteral("上报成功"));
    EXPECT_EQ(nextOutputLine(), QStringLiteral("accepted ") + report.text());

    ASSERT_TRUE(post(QStringLiteral("other-key"), report.body(), responseText));
    EXPECT_EQ(parsed(responseText.toUtf8()).value(QStringLiteral("code")).toInt(), 401);
    EXPECT_TRUE(nextOutputLine().startsWith(QStringLiteral("rejected 401")));

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAll().contains("stopped"));
}

} // namespace
