// The daily automatic upload of the running program, set to start a few seconds after the
// program: what the platform receives, the send log and the day's log file.
#include "ClosedPort.h"
#include "DayLog.h"
#include "LatePlatform.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "XInput.h"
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
    void startUpload(ProgramInstallation& installation, int customers, const QString& reportingAddress,
                     const QByteArray& ownKeys = {})
    {
        installation.addAutomaticCustomers(customers, readAt);
        installation.setPlatform(reportingAddress, QStringLiteral("key-1"));
        installation.writeConfiguration(QTime::currentTime().addSecs(6), ownKeys);
        program_ = std::make_unique<ProgramProcess>(installation, display());
        log_ = std::make_unique<DayLog>(installation.folder());
    }
    void waitForTheEnd(std::chrono::milliseconds timeout = 90s)
    {
        ASSERT_TRUE(log_->waitFor(QStringLiteral(" 结束自动上传"), timeout)) << log_->dump().toStdString() << "\n"
                                                                             << program_->output().toStdString();
    }
    void runUpload(ProgramInstallation& installation, int customers, const QString& reportingAddress)
    {
        startUpload(installation, customers, reportingAddress);
        waitForTheEnd();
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

// A platform that takes no connection: each report gets four attempts 0.8 s apart and an empty
// answer, and after the list's two and the first once more, three without an answer in a row,
// the upload pauses, its window saving the log as it goes.
TEST_F(ProgramAutomaticUpload, AClosedPortGetsFourAttemptsPerRowAnEmptyAnswerAndThenAPause)
{
    constexpr int customers = 2;
    ProgramInstallation installation;
    ClosedPort port;
    startUpload(installation, customers, port.url(QString::fromLatin1(RecordingPlatform::path)));
    ASSERT_TRUE(log_->waitFor(QStringLiteral(" --- 平台连续 3 次没有回答，10 分钟后继续自动上传"), 90s))
        << log_->dump().toStdString() << "\n"
        << program_->output().toStdString();

    // The lines of each row, from its report on: 数据, 失败, 重试:1..3 and an empty 结果.
    const std::vector<DayLog::Line>& lines = log_->lines();
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (DayLog::textOf(lines[i].text).startsWith(QStringLiteral(" --- 数据：")))
            starts.push_back(i);
    ASSERT_EQ(starts.size(), 3u) << log_->dump().toStdString();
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
    EXPECT_EQ(reports.value(2), reports.value(0)) << "the first reading is sent once more";
    reports.removeLast();
    QStringList expected;
    for (int i = 0; i < customers; ++i)
        expected << report(i, readAt);
    QStringList sorted = reports;
    sorted.sort();
    EXPECT_EQ(sorted, expected);

    QList<QStringList> sendLog;
    for (const QString& sent : reports + QStringList{reports.value(0)})
        sendLog << QStringList{sent, QString()};
    EXPECT_EQ(installation.rows(QStringLiteral("select sendjson, returnjson from qarvo_sendlog order by xh")), sendLog);
    expectEveryLineSavedWithinSixSeconds();
}

// A platform away for the first 20 s of the day's upload: after three readings without an
// answer the upload pauses (5 s here, resumepause), its window working meanwhile (the log is
// saved as it goes), and goes on until every reading is delivered, each one once.
TEST_F(ProgramAutomaticUpload, APlatformAwayForTwentySecondsGetsEveryReadingOnceAfterThePause)
{
    constexpr int customers = 4;
    ProgramInstallation installation;
    LatePlatform platform;
    startUpload(installation, customers, platform.reportingAddress(), "resumepause=5\r\n");
    ASSERT_TRUE(log_->waitFor(QStringLiteral(" 开始自动上传"), 60s)) << log_->dump().toStdString();
    platform.comeBackAfter(20s);
    waitForTheEnd(120s);

    QStringList expected;
    for (int i = 0; i < customers; ++i)
        expected << report(i, readAt);
    QStringList answered;
    for (const std::string& body : platform.answered())
        answered << QString::fromStdString(body);
    answered.sort();
    EXPECT_EQ(answered, expected) << log_->dump().toStdString();

    EXPECT_GE(log_->linesWith(QStringLiteral(" --- 平台连续 3 次没有回答，5 秒后继续自动上传")).size(), 1u)
        << log_->dump().toStdString();
    EXPECT_EQ(log_->linesWith(QStringLiteral(" --- 继续自动上传")).size(),
              log_->linesWith(QStringLiteral("后继续自动上传")).size());
    EXPECT_TRUE(log_->linesWith(QStringLiteral("停止自动上传")).empty()) << log_->dump().toStdString();
    // Every report delivered has its row with the answer; those without an answer theirs.
    QStringList recorded;
    for (const QStringList& row :
         installation.rows(QStringLiteral("select sendjson, returnjson from qarvo_sendlog order by xh")))
        if (row.at(1) == RecordingPlatform::answer)
            recorded << row.at(0);
    recorded.sort();
    EXPECT_EQ(recorded, expected);
    expectEveryLineSavedWithinSixSeconds();
}

// Reversed dates on the upload page (its start today, its end yesterday) while another page
// shows when the day's upload falls due: the schedule brings the upload page to the front, which
// selects with those dates; the upload then selects from five days back to yesterday, finds
// nothing, and runs to its end. No box ever comes up.
TEST_F(ProgramAutomaticUpload, RunsToItsEndWithReversedDatesOnThePageAndNoBox)
{
    if (QDate::currentDate().day() == 1)
        GTEST_SKIP() << "the pickers' day cannot step into the month before";
    constexpr int customers = 2;
    ProgramInstallation installation;
    RecordingPlatform platform;
    installation.addAutomaticCustomers(customers, readAt);
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    installation.writeConfiguration(QTime::currentTime().addSecs(20));
    program_ = std::make_unique<ProgramProcess>(installation, display());
    log_ = std::make_unique<DayLog>(installation.folder());
    XInput input(display());
    const QString window = input.waitForWindow(program_->pid(), QStringLiteral("dezaviz"), 10s);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(log_->waitFor(QStringLiteral(" 成功连接到数据源"), 10s)) << log_->dump().toStdString();
    // The first click makes the window the active one.
    input.click(window, MainWindowPoints::UploadPage::startDateDay);
    input.click(window, MainWindowPoints::UploadPage::startDateDay);
    input.key(QStringLiteral("Up"));
    input.click(window, MainWindowPoints::UploadPage::endDateDay);
    input.key(QStringLiteral("Down"));
    input.click(window, MainWindowPoints::registerPageButton);

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    QStringList boxes;
    while (std::chrono::steady_clock::now() < deadline && !log_->waitFor(QStringLiteral(" 结束自动上传"), 200ms))
        for (const QString& title : input.windowTitles(program_->pid()))
            if (!title.contains(QStringLiteral("dezaviz")) && !boxes.contains(title))
                boxes << title;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u',').toStdString();
    ASSERT_EQ(log_->linesWith(QStringLiteral(" 结束自动上传")).size(), 1u) << log_->dump().toStdString();
    EXPECT_EQ(log_->linesWith(QStringLiteral(" 可上传记录：0")).size(), 1u) << log_->dump().toStdString();
    EXPECT_TRUE(platform.requests().empty());
}

} // namespace
} // namespace tevrok::testing
