// "单次发送" in the running window with a platform that cannot be reached or that refuses the
// report: the status bar says that the report was not delivered, or refused with the platform's
// msg beside it, instead of moving on in silence. Judged by what the window shows, what the
// platform received and the day's log.
#include "ClosedPort.h"
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "XInput.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/RecordingPlatform.h"

#include <memory>
#include <thread>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

// Where the report goes: nowhere that listens, or a platform that answers every report with a
// refusal.
class Platform {
public:
    virtual ~Platform() = default;
    virtual QString reportingAddress() const = 0;
    virtual std::size_t received() const = 0;
};

class Unreachable : public Platform {
public:
    QString reportingAddress() const override { return port_.url(QString::fromLatin1(RecordingPlatform::path)); }
    std::size_t received() const override { return 0; }

private:
    ClosedPort port_;
};

class Refusing : public Platform {
public:
    static constexpr const char* answer = R"({"code":401,"msg":"apikey无效"})";

    Refusing()
    {
        server_.server().Post(RecordingPlatform::path, [](const httplib::Request&, httplib::Response& response) {
            response.status = 401;
            response.set_content(answer, "application/json");
        });
        server_.start();
    }
    QString reportingAddress() const override { return QString::fromStdString(server_.url(RecordingPlatform::path)); }
    std::size_t received() const override { return server_.requests().size(); }

private:
    LoopbackServer server_;
};

struct SendCase {
    const char* name;
    std::unique_ptr<Platform> (*platform)();
    // The status bar's text, and the parts of it looked for.
    const char* status;
    std::vector<const char*> parts;
    // The posts the platform received: one refused, none where nothing listens.
    std::size_t received;
    // The day's log's result line: empty after every attempt failed.
    const char* result;
};

void PrintTo(const SendCase& sendCase, std::ostream* out)
{
    *out << sendCase.name;
}

class ProgramSingleSend : public ProgramTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(ProgramSingleSend, StatusBarSaysHowTheReportEnded)
{
    const SendCase& sendCase = GetParam();
    const std::unique_ptr<Platform> platform = sendCase.platform();
    ProgramInstallation installation;
    installation.addAutomaticCustomers(1, QDateTime::currentDateTime().addSecs(-3600));
    installation.setPlatform(platform->reportingAddress(), QStringLiteral("key-1"));
    ProgramProcess program(installation, display());
    XInput input(display());
    DayLog log(installation.folder());

    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 20s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();

    input.click(window, MainWindowPoints::UploadPage::sendOne);
    ASSERT_TRUE(log.waitFor(QStringLiteral(" --- 结果："), 20s)) << log.dump().toStdString();
    EXPECT_EQ(DayLog::textOf(log.linesWith(QStringLiteral(" --- 结果：")).front().text),
              QStringLiteral(" --- 结果：") + QString::fromUtf8(sendCase.result));
    EXPECT_EQ(platform->received(), sendCase.received);

    QStringList parts;
    for (const char* part : sendCase.parts)
        parts << QString::fromUtf8(part);
    ScreenText::expectShown(display(), QStringLiteral("single-send-%1").arg(QLatin1String(sendCase.name)),
                            QString::fromUtf8(sendCase.status), parts);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ProgramSingleSend,
                         ::testing::Values(SendCase{"Unreachable",
                                                    [] { return std::unique_ptr<Platform>(new Unreachable); },
                                                    "单次发送：未送达",
                                                    {"单次发送：未送达"},
                                                    0,
                                                    ""},
                                           SendCase{"Refusing",
                                                    [] { return std::unique_ptr<Platform>(new Refusing); },
                                                    "单次发送：平台拒绝（HTTP 401） —— 平台：apikey无效",
                                                    {"单次发送：平台拒绝（HTTP 401）", "平台：apikey无效"},
                                                    1,
                                                    Refusing::answer}),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// After a report that was not delivered, its words stand whole in the status bar once their
// time over the whole bar is up, and the focus stays on "单次发送": the next Space sends the next
// row instead of asking to send them all.
TEST_F(ProgramTest, SingleSendKeepsItsFailureWholeAndItsFocus)
{
    Unreachable platform;
    ProgramInstallation installation;
    installation.addAutomaticCustomers(2, QDateTime::currentDateTime().addSecs(-3600));
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    ProgramProcess program(installation, display());
    XInput input(display());
    DayLog log(installation.folder());

    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 20s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();

    input.click(window, MainWindowPoints::UploadPage::sendOne);
    ASSERT_TRUE(log.waitFor(QStringLiteral(" --- 结果："), 20s)) << log.dump().toStdString();
    const auto firstEnded = std::chrono::steady_clock::now();
    input.key(QStringLiteral("space"));
    const auto twoResults = [&log] {
        log.poll();
        return log.linesWith(QStringLiteral(" --- 结果：")).size() == 2;
    };
    const auto asked = std::chrono::steady_clock::now();
    while (!twoResults() && std::chrono::steady_clock::now() - asked < 20s)
        std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(twoResults()) << "Space sent nothing:\n" << log.dump().toStdString();
    EXPECT_EQ(log.linesWith(QStringLiteral("\"stationNo\": \"00120002\"")).size(), 1u) << log.dump().toStdString();
    const QStringList windows = input.windowTitles(program.pid());
    EXPECT_FALSE(windows.contains(QStringLiteral("询问"))) << "Space asked to send the whole list";

    std::this_thread::sleep_until(firstEnded + 17s);
    ScreenText::expectShown(display(), QStringLiteral("single-send-after-its-time-over-the-bar"),
                            QStringLiteral("单次发送：未送达，平台没有应答"),
                            {QStringLiteral("单次发送：未送达，平台没有应答")});
}

} // namespace
} // namespace tevrok::testing
