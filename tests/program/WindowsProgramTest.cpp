// Each Windows edition's programs (the distribution folder of scripts/build-windows) under Wine,
// in an installation folder as a utility has it, judged from outside as the Linux build's are:
// tevrok-upload.exe against the Linux build's tevrok-upload for the same data, its exit
// statuses, and Tevrok.exe's window on the X server. The x64 edition runs in a 64-bit Wine
// prefix, the win7 edition in a 32-bit one set to Windows 7. Skipped, saying so, where an
// edition's build is missing, unless TEVROK_REQUIRE_WINDOWS is set (scripts/test sets it).
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "WindowsEdition.h"
#include "XInput.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/RecordingPlatform.h"

#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>

#include <functional>
#include <thread>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

// The code page of the users' Windows (and of Wine's prefix, whose locale is zh_CN).
constexpr const char* windowsCharset = "GBK";

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fromWindows(const QByteArray& bytes)
{
    return QString::fromStdString(platform::CodePage::toUtf8(bytes.toStdString(), windowsCharset));
}

class WindowsProgram : public ProgramTest, public ::testing::WithParamInterface<const WindowsEdition*> {
protected:
    const WindowsEdition& edition() const { return *GetParam(); }

    void SetUp() override
    {
        if (const QString missing = edition().missing(); !missing.isEmpty()) {
            if (qEnvironmentVariableIsSet("TEVROK_REQUIRE_WINDOWS"))
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ProgramTest::SetUp();
    }

    struct Run {
        int status = -1;
        QString output;
    };
    // tevrok-upload (tevrok-upload.exe under Wine) to its end.
    Run upload(const ProgramInstallation& installation) const
    {
        const bool windows = installation.build() == ProgramInstallation::Build::Windows;
        ProgramProcess command(installation, display(),
                               windows ? QStringLiteral("tevrok-upload.exe") : QStringLiteral("tevrok-upload"));
        if (!command.waitForExit(120s)) {
            ADD_FAILURE() << "tevrok-upload did not end: " << command.output().toStdString();
            return {};
        }
        const QByteArray output = command.outputBytes();
        return {command.exitCode(), (windows ? fromWindows(output) : QString::fromUtf8(output)).remove(u'\r')};
    }

    // The readings are an hour old: within the upload's last five days and today.
    const QDateTime readAt = QDateTime::currentDateTime().addSecs(-3600);
};

TEST_P(WindowsProgram, UploadCommandPostsTheLinuxBuildsBytesAndLogsInCodePage936)
{
    constexpr std::size_t customers = 3;
    RecordingPlatform platform;
    const ProgramInstallation linuxBuild;
    const ProgramInstallation windowsBuild(edition());
    for (const ProgramInstallation* installation : {&linuxBuild, &windowsBuild}) {
        installation->addAutomaticCustomers(int(customers), readAt);
        installation->setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    }

    const Run onLinux = upload(linuxBuild);
    ASSERT_EQ(onLinux.status, 0) << onLinux.output.toStdString();
    const Run onWindows = upload(windowsBuild);
    EXPECT_EQ(onWindows.status, 0) << onWindows.output.toStdString();
    EXPECT_EQ(onWindows.output, onLinux.output);

    const auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 2 * customers) << onWindows.output.toStdString();
    EXPECT_EQ(RecordingPlatform::posts(requests, customers, 2 * customers),
              RecordingPlatform::posts(requests, 0, customers));
    for (std::size_t i = customers + 1; i < requests.size(); ++i)
        EXPECT_NEAR(std::chrono::duration<double>(requests[i].received - requests[i - 1].received).count(), 1.0, 0.25)
            << "post " << i;

    const QString sendLog = QStringLiteral(
        "select stationNo, tzh, hm, dz, readTime, volume, sl, sendjson, returnjson from qarvo_sendlog order by xh");
    EXPECT_EQ(windowsBuild.rows(sendLog).size(), qsizetype(customers));
    EXPECT_EQ(windowsBuild.rows(sendLog), linuxBuild.rows(sendLog));

    // The day's file: the same upload lines, in the ANSI code page 936, every line ended by CR LF.
    DayLog linuxLog(linuxBuild.folder());
    DayLog windowsLog(windowsBuild.folder(), windowsCharset);
    linuxLog.poll();
    windowsLog.poll();
    EXPECT_EQ(windowsLog.uploadLines(0).size(), qsizetype(3 + 2 * customers)) << windowsLog.dump().toStdString();
    EXPECT_EQ(windowsLog.uploadLines(0), linuxLog.uploadLines(0)) << windowsLog.dump().toStdString();
    const QByteArray bytes = fileBytes(windowsLog.path());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
    EXPECT_TRUE(
        bytes.contains(QByteArray::fromStdString(platform::CodePage::fromUtf8(" 开始自动上传", windowsCharset))))
        << "not in code page 936";
    EXPECT_FALSE(bytes.contains(QStringLiteral(" 开始自动上传").toUtf8())) << "written in UTF-8";
}

TEST_P(WindowsProgram, UploadCommandExitStatusSaysWhyNothingWasDelivered)
{
    struct Case {
        const char* name;
        std::function<void(const ProgramInstallation&)> prepare;
        int status;
        // What the command says of it, in code page 936.
        const char* says;
    };
    // A platform that does not answer pauses the upload for minutes (resumepause); one that
    // refuses the report ends it at once, with status 1 all the same.
    LoopbackServer refusing;
    refusing.server().Post(RecordingPlatform::path, [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content(R"({"code":500,"msg":"error"})", "application/json");
    });
    refusing.start();
    const Case cases[] = {
        {"the platform refuses the report",
         [&refusing](const ProgramInstallation& installation) {
             installation.setPlatform(QString::fromStdString(refusing.url(RecordingPlatform::path)),
                                      QStringLiteral("k"));
         },
         1, " 被拒绝：HTTP 500\n"},
        {"no tumbel.ini",
         [](const ProgramInstallation& installation) {
             QFile::remove(installation.filePath(QStringLiteral("tumbel.ini")));
         },
         2, "tevrok-upload: 找不到配置文件 "},
        {"an unknown provider",
         [](const ProgramInstallation& installation) {
             QFile file(installation.filePath(QStringLiteral("tumbel.ini")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[option]\r\nmydata=billing.db\r\n[tevrok]\r\nprovider=oracle\r\n");
         },
         2, "tumbel.ini 中的数据库类型“oracle”无效，应为 sqlserver 或 sqlite\n"},
        {"no database", [](const ProgramInstallation& installation) { QFile::remove(installation.database()); }, 2,
         "：文件或文件夹不存在。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramInstallation installation(edition());
        installation.addAutomaticCustomers(1, readAt);
        c.prepare(installation);
        const Run run = upload(installation);
        EXPECT_EQ(run.status, c.status) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.says))) << run.output.toStdString();
    }
}

TEST_P(WindowsProgram, UploadCommandIsRefusedWhileAnotherRunsFromTheFolder)
{
    RecordingPlatform platform;
    const ProgramInstallation installation(edition());
    installation.addAutomaticCustomers(4, readAt);
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    ProgramProcess first(installation, display(), QStringLiteral("tevrok-upload.exe"));
    ASSERT_TRUE(platform.waitForRequests(1, 60s)) << first.output().toStdString();

    const Run second = upload(installation);
    EXPECT_TRUE(first.running()) << "the refusal came after the first one's end";
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.output, QStringLiteral("tevrok-upload: 已经有一个实例运行了!\n"));
    ASSERT_TRUE(first.waitForExit(60s));
    EXPECT_EQ(first.exitCode(), 0) << first.output().toStdString();
    EXPECT_EQ(platform.requests().size(), 4u);
}

TEST_P(WindowsProgram, WindowShowsUploadsRefusesASecondCopyAndClosesWithItsLogSaved)
{
    constexpr std::size_t customers = 2;
    RecordingPlatform platform;
    const ProgramInstallation installation(edition());
    installation.addAutomaticCustomers(int(customers), readAt);
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    // Wine's start adds seconds to the program's own; the upload is set well after both.
    installation.writeConfiguration(QTime::currentTime().addSecs(20));
    DayLog log(installation.folder(), windowsCharset);
    XInput input(display());
    const ProgramProcess::WineDesktop onThisDisplay(edition());

    ProgramProcess program(installation, display(), QStringLiteral("Tevrok.exe"));
    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 90s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 成功连接到数据源"), 60s)) << log.dump().toStdString();

    // The window as Wine draws it: the picture is kept in the build folder for a look.
    const QString pictures = QStringLiteral(TEVROK_WINDOWS_SCREENSHOTS);
    QDir().mkpath(pictures);
    const QImage picture = ScreenText::grab(
        display(), pictures + QStringLiteral("/main-window-%1.png").arg(QLatin1String(edition().name)));
    ASSERT_FALSE(picture.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << "a blank screen";

    // Start-up made the desktop shortcut and noted it beside the program (UTF-16, one path a
    // line) for the uninstaller, which removes it.
    const QString record = installation.folder() + QStringLiteral("/desktop-shortcuts.txt");
    for (auto waited = 0ms; !QFile::exists(record) && waited < 30s; waited += 100ms)
        std::this_thread::sleep_for(100ms);
    const QByteArray noted = fileBytes(record);
    EXPECT_TRUE(noted.startsWith("\xFF\xFE")) << "no record of the desktop shortcut: " << log.dump().toStdString();
    const QString notedText =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(noted.constData() + 2), (noted.size() - 2) / 2);
    EXPECT_TRUE(notedText.endsWith(QStringLiteral("zozudeda.lnk\r\n"))) << notedText.toStdString();
    EXPECT_EQ(notedText.count(QStringLiteral("\r\n")), 1) << notedText.toStdString();

    // The daily upload posts its rows.
    ASSERT_TRUE(platform.waitForRequests(customers, 120s)) << log.dump().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 结束自动上传"), 30s)) << log.dump().toStdString();
    EXPECT_EQ(log.uploadLines(0).size(), qsizetype(3 + 2 * customers)) << log.dump().toStdString();

    // A second copy from the same folder is refused and ends; the first keeps running.
    {
        ProgramProcess second(installation, display(), QStringLiteral("Tevrok.exe"));
        ASSERT_FALSE(input.waitForWindow(second.pid(), QStringLiteral("提示"), 60s).isEmpty())
            << second.output().toStdString();
        input.key(QStringLiteral("Return"));
        ASSERT_TRUE(second.waitForExit(20s));
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_TRUE(program.running());

    // "关闭系统" and OK: status 0, and what the log view holds is in the day's file.
    const QString typed = QStringLiteral("typed-before-closing-%1").arg(QRandomGenerator::global()->bounded(1000000));
    input.click(window, MainWindowPoints::logView(input.size(window)));
    input.key(QStringLiteral("ctrl+End"));
    input.type(typed);
    input.click(window, MainWindowPoints::closeButton);
    ASSERT_FALSE(input.waitForWindow(program.pid(), QStringLiteral("询问"), 20s).isEmpty())
        << "no question; windows: " << input.windowTitles(program.pid()).join(", ").toStdString();
    input.key(QStringLiteral("Return"));
    ASSERT_TRUE(program.waitForExit(30s)) << "still running after OK";
    EXPECT_TRUE(program.exitedNormally());
    EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    log.poll();
    EXPECT_FALSE(log.linesWith(typed).empty()) << log.dump().toStdString();
    const QByteArray bytes = fileBytes(log.path());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

INSTANTIATE_TEST_SUITE_P(Editions, WindowsProgram, ::testing::Values(&WindowsEdition::x64(), &WindowsEdition::win7()),
                         [](const ::testing::TestParamInfo<const WindowsEdition*>& info) {
                             return std::string(info.param->name);
                         });

} // namespace
} // namespace tevrok::testing
