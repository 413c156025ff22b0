// tevrok-upload beside the window, both as processes of their own in one installation: the
// command posts and records what the window's automatic upload does, the day's log holds both
// programs' lines in order, and the installation's lock keeps them apart.
#include "DayLog.h"
#include "LatePlatform.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "XInput.h"
#include "fixtures/RecordingPlatform.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

double seconds(std::chrono::system_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// tevrok-upload run to its end from a working directory of its own and with its own runtime
// and temporary folders, as a timer or cron starts it.
struct CommandRun {
    int status = -1;
    QString output;
};
CommandRun runCommand(const ProgramInstallation& installation, int timeoutMs = 60000)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString elsewhere = installation.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere);
    environment.insert(QStringLiteral("TMPDIR"), elsewhere);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(elsewhere);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(installation.executable(QStringLiteral("tevrok-upload")), {});
    if (!process.waitForFinished(timeoutMs))
        ADD_FAILURE() << "tevrok-upload did not end";
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

bool same(const std::vector<DayLog::Line>& lines, std::size_t at, const QString& text)
{
    return at < lines.size() && DayLog::textOf(lines[at].text) == text;
}

class ProgramUploadCommand : public ProgramTest {
protected:
    // The readings are an hour old: within the upload's last five days and today.
    const QDateTime readAt = QDateTime::currentDateTime().addSecs(-3600);
};

TEST_F(ProgramUploadCommand, PostsAndRecordsWhatTheWindowsAutomaticUploadDoesAfterItInTheDaysLog)
{
    constexpr int customers = 3;
    ProgramInstallation installation;
    RecordingPlatform platform;
    installation.addAutomaticCustomers(customers, readAt);
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    installation.writeConfiguration(QTime::currentTime().addSecs(6));
    DayLog log(installation.folder());
    {
        ProgramProcess window(installation, display());
        ASSERT_TRUE(log.waitFor(QStringLiteral(" 结束自动上传"), 90s)) << log.dump().toStdString();
        XInput input(display());
        const QString id = input.waitForWindow(window.pid(), QStringLiteral("dezaviz"), 10s);
        ASSERT_FALSE(id.isEmpty());
        input.click(id, MainWindowPoints::closeButton);
        ASSERT_FALSE(input.waitForWindow(window.pid(), QStringLiteral("询问"), 10s).isEmpty());
        input.key(QStringLiteral("Return"));
        ASSERT_TRUE(window.waitForExit(10s)) << window.output().toStdString();
    }
    ASSERT_EQ(platform.requests().size(), static_cast<std::size_t>(customers));

    const CommandRun command = runCommand(installation);
    EXPECT_EQ(command.status, 0) << command.output.toStdString();
    const auto requests = platform.requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(2 * customers)) << command.output.toStdString();
    EXPECT_EQ(RecordingPlatform::posts(requests, customers, 2 * customers),
              RecordingPlatform::posts(requests, 0, customers));
    for (std::size_t i = customers + 1; i < requests.size(); ++i)
        EXPECT_NEAR(seconds(requests[i].received - requests[i - 1].received), 1.0, 0.2) << "post " << i;

    const QList<QStringList> sendLog = installation.rows(QStringLiteral(
        "select stationNo, tzh, hm, dz, readTime, volume, sl, sendjson, returnjson from qarvo_sendlog order by xh"));
    ASSERT_EQ(sendLog.size(), 2 * customers);
    EXPECT_EQ(sendLog.mid(customers), sendLog.mid(0, customers));

    // The day's file: the window's run with its upload, then the command's run with the same
    // upload lines; every stamped line in time order, every line ended by CR LF.
    log.poll();
    const QStringList windowUpload = log.uploadLines(0);
    EXPECT_EQ(windowUpload.size(), 3 + 2 * customers) << log.dump().toStdString();
    EXPECT_EQ(log.uploadLines(1), windowUpload) << log.dump().toStdString();
    QDateTime previous;
    for (const DayLog::Line& line : log.lines()) {
        if (!line.stamp.isValid())
            continue;
        EXPECT_LE(previous, line.stamp) << line.text.toStdString();
        previous = line.stamp;
    }
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

TEST_F(ProgramUploadCommand, TheWindowAndTheCommandRefuseEachOtherAndTheWindowLoadsTheCommandsLines)
{
    constexpr int customers = 5;
    ProgramInstallation installation;
    RecordingPlatform platform;
    installation.addAutomaticCustomers(customers, readAt);
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    installation.writeConfiguration();
    DayLog log(installation.folder());
    XInput input(display());

    // The window started during the command's upload is refused as a second copy is.
    {
        ProgramProcess command(installation, display(), QStringLiteral("tevrok-upload"));
        ASSERT_TRUE(log.waitFor(QStringLiteral(" --- 结果："), 20s)) << log.dump().toStdString();
        ProgramProcess window(installation, display());
        ASSERT_FALSE(input.waitForWindow(window.pid(), QStringLiteral("提示"), 10s).isEmpty())
            << window.output().toStdString();
        // The refusal names the daily upload, not only a second copy.
        ScreenText::expectShown(
            display(), QStringLiteral("refused-during-daily-upload"),
            QStringLiteral("每日自动上传（tevrok-upload）正在运行，它结束后即可打开本程序。"),
            {QStringLiteral("每日自动上传（tevrok-upload）正在运行"), QStringLiteral("它结束后即可打开本程序。")});
        EXPECT_TRUE(command.running()) << "the refusal came after the command's end";
        // The refused window read the command's note beside the lock, which names it.
        QFile note(installation.filePath(QStringLiteral("tevrok.lock.holder")));
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        EXPECT_EQ(note.readAll(), QByteArray("tevrok-upload\n"));
        input.key(QStringLiteral("Return"));
        ASSERT_TRUE(window.waitForExit(10s));
        EXPECT_EQ(window.exitCode(), 0);
        ASSERT_TRUE(command.waitForExit(30s));
        EXPECT_EQ(command.exitCode(), 0) << command.output().toStdString();
    }
    EXPECT_EQ(platform.requests().size(), static_cast<std::size_t>(customers));

    // The window loads the command's lines; the command run while it runs is refused.
    ProgramProcess window(installation, display());
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();
    {
        QFile note(installation.filePath(QStringLiteral("tevrok.lock.holder")));
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        EXPECT_EQ(note.readAll(), QByteArray("tevrok\n")) << "the window took the lock over";
    }
    const CommandRun refused = runCommand(installation);
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.output, QStringLiteral("tevrok-upload: 已经有一个实例运行了!\n"));
    EXPECT_EQ(platform.requests().size(), static_cast<std::size_t>(customers));
    // The refused command says so in the day's log, naming the window.
    const QString refusal =
        QStringLiteral(" tevrok-upload 未上报：程序窗口正在运行（定时上报由窗口进行），本次运行退出（退出状态 3）");
    EXPECT_TRUE(log.waitFor(refusal, 10s)) << log.dump().toStdString();

    const std::vector<DayLog::Line>& lines = log.lines();
    const auto end = std::find_if(lines.begin(), lines.end(), [](const DayLog::Line& line) {
        return DayLog::textOf(line.text) == QStringLiteral(" 结束自动上传");
    });
    ASSERT_NE(end, lines.end()) << log.dump().toStdString();
    const std::size_t after = static_cast<std::size_t>(end - lines.begin()) + 1;
    EXPECT_TRUE(same(lines, 0, QString())) << log.dump().toStdString();
    EXPECT_TRUE(same(lines, after, QString())) << "the window's start follows: " << log.dump().toStdString();
    EXPECT_TRUE(same(lines, after + 1, QStringLiteral(" 定时上报：未开启"))) << log.dump().toStdString();
    EXPECT_EQ(log.uploadLines(0).size(), 3 + 2 * customers) << log.dump().toStdString();

    // The window's saves (closing saves) keep the line the command appended meanwhile.
    const QString id = input.waitForWindow(window.pid(), QStringLiteral("dezaviz"), 10s);
    ASSERT_FALSE(id.isEmpty());
    input.click(id, MainWindowPoints::closeButton);
    ASSERT_FALSE(input.waitForWindow(window.pid(), QStringLiteral("询问"), 10s).isEmpty());
    input.key(QStringLiteral("Return"));
    ASSERT_TRUE(window.waitForExit(10s)) << window.output().toStdString();
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(refusal), 1) << log.dump().toStdString();
}

// A platform away for the first 20 s of the command's run: after three readings without an
// answer the run pauses (8 s here, resumepause), holding the installation's lock (a window
// started meanwhile is refused), and goes on until every reading is delivered, each one once.
TEST_F(ProgramUploadCommand, APlatformAwayForTwentySecondsGetsEveryReadingOnceAfterThePause)
{
    constexpr int customers = 4;
    ProgramInstallation installation;
    LatePlatform platform;
    installation.addAutomaticCustomers(customers, readAt);
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    installation.writeConfiguration(std::nullopt, "resumepause=8\r\n");
    DayLog log(installation.folder());
    XInput input(display());

    ProgramProcess command(installation, display(), QStringLiteral("tevrok-upload"));
    platform.comeBackAfter(20s);
    ASSERT_TRUE(log.waitFor(QStringLiteral(" --- 平台连续 3 次没有回答，8 秒后继续自动上传"), 30s))
        << log.dump().toStdString();
    {
        ProgramProcess window(installation, display());
        ASSERT_FALSE(input.waitForWindow(window.pid(), QStringLiteral("提示"), 10s).isEmpty())
            << window.output().toStdString();
        EXPECT_TRUE(command.running());
        input.key(QStringLiteral("Return"));
        ASSERT_TRUE(window.waitForExit(10s));
    }
    ASSERT_TRUE(command.waitForExit(90s)) << log.dump().toStdString();
    EXPECT_EQ(command.exitCode(), 0) << command.output().toStdString();
    const QString output = command.output();
    for (int i = 1; i <= customers; ++i)
        EXPECT_TRUE(output.contains(
            QStringLiteral("%1%2 已送达\n").arg(ProgramInstallation::companyCode).arg(i, 4, 10, QLatin1Char('0'))))
            << output.toStdString();
    EXPECT_TRUE(output.endsWith(QStringLiteral("可上传记录：%1，已送达：%1，未送达：0\n").arg(customers)))
        << output.toStdString();

    QStringList answered;
    for (const std::string& body : platform.answered())
        answered << QString::fromStdString(body);
    EXPECT_EQ(answered.size(), customers);
    answered.removeDuplicates();
    EXPECT_EQ(answered.size(), customers) << "a reading was reported twice";
    log.poll();
    EXPECT_EQ(log.linesWith(QStringLiteral(" --- 继续自动上传")).size(),
              log.linesWith(QStringLiteral("后继续自动上传")).size());
    EXPECT_TRUE(log.linesWith(QStringLiteral("停止自动上传")).empty()) << log.dump().toStdString();
}

} // namespace
} // namespace tevrok::testing
