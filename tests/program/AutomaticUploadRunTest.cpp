// The daily automatic upload of the running program, set to start a few seconds after the
// program: what the platform receives, the send log and the day's log file.
#include "ClosedPort.h"
#include "DayLog.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "fixtures/RecordingPlatform.h"

#include <QDateTime>

#include <algorithm>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

// The report the platform expects for customer i (from 0) of addAutomaticCustomers.
QString report(int i, const QDateTime& readAt)
{
    return QStringLiteral(R"({"volume": %1,"stationNo": "%2%3","readTime": "%4"})")
        .arg(100 + i)
        .arg(ProgramInstallation::companyCode)
        .arg(i + 1, 4, 10, QLatin1Char('0'))
        .arg(readAt.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

double seconds(std::chrono::system_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

class ProgramAutomaticUpload : public ProgramTest {
protected:
    // The readings are an hour old: within the upload's last five days and today.
    const QDateTime readAt = QDateTime::currentDateTime().addSecs(-3600);

    // Starts the program with the upload set 6 s ahead: the every-second tick arms it 4 s before
    // that time, it fires 10 s later and waits 5 s, so the first report leaves about 17 s after
    // start.
    void runUpload(ProgramInstallation& installation, int customers, const QString& reportingAddress)
    {
        installation.addAutomaticCustomers(customers, readAt);
        installation.setPlatform(reportingAddress, QStringLiteral("key-1"));
        installation.writeConfiguration(QTime::currentTime().addSecs(6));
        program_ = std::make_unique<ProgramProcess>(installation, display());
        log_ = std::make_unique<DayLog>(installation.folder());
        ASSERT_TRUE(log_->waitFor(QStringLiteral(" 结束自动上传"), 90s)) << log_->dump().toStdString() << "\n"
                                                                         << program_->output().toStdString();
    }

    // Every line that carries a timestamp reached the file within 6 s of that stamp.
    void expectEveryLineSavedWithinSixSeconds() const
    {
        for (const DayLog::Line& line : log_->lines()) {
            if (!line.stamp.isValid())
                continue;
            EXPECT_LE(line.stamp.msecsTo(line.seen), 6000) << line.text.toStdString();
        }
    }

    std::unique_ptr<ProgramProcess> program_;
    std::unique_ptr<DayLog> log_;
};

TEST_F(ProgramAutomaticUpload, PostsEachReadingOneSecondApartAndRecordsIt)
{
    constexpr int customers = 5;
    ProgramInstallation installation;
    RecordingPlatform platform;
    runUpload(installation, customers, platform.reportingAddress());

    const auto requests = platform.requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(customers)) << log_->dump().toStdString();
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_NEAR(seconds(requests[i].received - requests[i - 1].received), 1.0, 0.2)
            << "between posts " << i << " and " << i + 1;

    QStringList expected;
    for (int i = 0; i < customers; ++i)
        expected << report(i, readAt);
    QStringList bodies;
    for (const auto& request : requests) {
        bodies << QString::fromStdString(request.body);
        EXPECT_EQ(request.path, RecordingPlatform::path);
        EXPECT_EQ(request.headers.find("apikey")->second, "key-1");
    }
    QStringList sorted = bodies;
    sorted.sort();
    EXPECT_EQ(sorted, expected);

    // One send-log row per post, in the order of the posts.
    QList<QStringList> sendLog;
    for (const QString& body : bodies)
        sendLog << QStringList{body, RecordingPlatform::answer};
    EXPECT_EQ(installation.rows(QStringLiteral("select sendjson, returnjson from qarvo_sendlog order by xh")), sendLog);

    EXPECT_EQ(log_->linesWith(QStringLiteral(" 可上传记录：5")).size(), 1u) << log_->dump().toStdString();
    for (const QString& body : bodies) {
        EXPECT_EQ(log_->linesWith(QStringLiteral(" --- 数据：") + body).size(), 1u) << body.toStdString();
    }
    EXPECT_EQ(log_->linesWith(QStringLiteral(" --- 结果：") + RecordingPlatform::answer).size(),
              static_cast<std::size_t>(customers));
    expectEveryLineSavedWithinSixSeconds();
}

TEST_F(ProgramAutomaticUpload, AClosedPortGetsFourAttemptsPerRowAndAnEmptyAnswer)
{
    constexpr int customers = 2;
    ProgramInstallation installation;
    ClosedPort port;
    runUpload(installation, customers, port.url(QString::fromLatin1(RecordingPlatform::path)));

    // The lines of each row, from its report on: 数据, 失败, 重试:1..3 and an empty 结果.
    const std::vector<DayLog::Line>& lines = log_->lines();
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (DayLog::textOf(lines[i].text).startsWith(QStringLiteral(" --- 数据：")))
            starts.push_back(i);
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(customers)) << log_->dump().toStdString();
    QStringList reports;
    for (std::size_t start : starts) {
        ASSERT_LE(start + 6, lines.size());
        QStringList texts;
        for (std::size_t i = start; i < start + 6; ++i)
            texts << DayLog::textOf(lines[i].text);
        const QString sent = texts[0].mid(QStringLiteral(" --- 数据：").size());
        reports << sent;
        EXPECT_EQ(texts, (QStringList{QStringLiteral(" --- 数据：") + sent, QStringLiteral(" --- 失败"),
                                      QStringLiteral(" --- 重试:1"), QStringLiteral(" --- 重试:2"),
                                      QStringLiteral(" --- 重试:3"), QStringLiteral(" --- 结果：")}));
        // An attempt follows the 数据 line and each 重试 line at once: the attempts are the
        // pauses of 0.8 s apart.
        const std::size_t attempts[] = {start, start + 2, start + 3, start + 4};
        for (std::size_t a = 1; a < 4; ++a)
            EXPECT_NEAR(lines[attempts[a - 1]].stamp.msecsTo(lines[attempts[a]].stamp) / 1000.0, 0.8, 0.2)
                << "attempts " << a << " and " << a + 1 << " of " << sent.toStdString();
    }
    QStringList expected;
    for (int i = 0; i < customers; ++i)
        expected << report(i, readAt);
    QStringList sorted = reports;
    sorted.sort();
    EXPECT_EQ(sorted, expected);

    QList<QStringList> sendLog;
    for (const QString& sent : reports)
        sendLog << QStringList{sent, QString()};
    EXPECT_EQ(installation.rows(QStringLiteral("select sendjson, returnjson from qarvo_sendlog order by xh")), sendLog);
    expectEveryLineSavedWithinSixSeconds();
}

} // namespace
} // namespace tevrok::testing
