// The online update of the Windows program under Wine, end to end through its window: a
// Tevrok.exe that trusts the test's key (scripts/build-windows builds it in a folder of its own,
// build/windows-test-key/, with a key pair made there; the shipped folder trusts only the
// release key) runs from an installation folder, and "在线升级" in its menu "帮助 " fetches the
// build from a loopback server. A signature that does not match is refused in an error box, with
// the program and its file left as they were; a signed build is saved beside the program, the
// day's log is saved, and the script the program starts ends it, replaces Tevrok.exe and starts
// the new one.
//
// Wine 8 has no timeout.exe, which the script's first line needs: the test puts the small one
// the Windows build makes for its tests into the installation folder, where the script, which
// runs in that folder, finds it. Nothing else of the script is supplied.
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "WindowsEdition.h"
#include "XInput.h"
#include "fixtures/LoopbackServer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <string>
#include <thread>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* windowsCharset = "GBK";
const QString testKeyBuild = QStringLiteral(TEVROK_WINDOWS_TEST_KEY_BUILD);

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The index of the first line from `from` on that contains `text`, or -1.
qsizetype lineIndex(const DayLog& log, const QString& text, qsizetype from = 0)
{
    const auto& lines = log.lines();
    for (qsizetype i = from; i < qsizetype(lines.size()); ++i)
        if (lines[std::size_t(i)].text.contains(text))
            return i;
    return -1;
}

class WindowsUpdate : public ProgramTest {
protected:
    void SetUp() override
    {
        QString missing = WindowsEdition::x64().missing();
        for (const QString& file :
             {testKeyBuild + QStringLiteral("/Tevrok.exe"), testKeyBuild + QStringLiteral("/bin/Tevrok.exe"),
              testKeyBuild + QStringLiteral("/update-test-key.secret"), timeoutCommand})
            if (missing.isEmpty() && !QFileInfo::exists(file))
                missing = QStringLiteral("no %1 (scripts/build-windows makes it)").arg(file);
        if (!missing.isEmpty()) {
            if (qEnvironmentVariableIsSet("TEVROK_REQUIRE_WINDOWS"))
                FAIL() << missing.toStdString();
            GTEST_SKIP() << missing.toStdString();
        }
        ASSERT_GE(sodium_init(), 0);
        const QByteArray secret = fileBytes(testKeyBuild + QStringLiteral("/update-test-key.secret"));
        ASSERT_EQ(secret.size(), qsizetype(crypto_sign_SECRETKEYBYTES));
        secretKey = secret.toStdString();
        ProgramTest::SetUp();
    }

    // The build's signature with the test key, or over other bytes.
    std::string signature(const QByteArray& bytes) const
    {
        std::string result(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(result.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.data()));
        return result;
    }

    // "在线升级", the first item of the third menu "帮助 ", from the keyboard: a click in the log
    // view gives the window the focus and ends any keyboard mode of the menu bar; then Alt alone
    // puts the menu bar in keyboard mode on its first menu, two steps right reach "帮助 ", Down
    // opens it on its first item and Return chooses that.
    static void chooseOnlineUpdate(const XInput& input, const QString& window)
    {
        input.click(window, MainWindowPoints::logView(input.size(window)));
        std::this_thread::sleep_for(200ms);
        for (const char* key : {"alt", "Right", "Right", "Down", "Return"}) {
            input.key(QString::fromLatin1(key));
            std::this_thread::sleep_for(200ms);
        }
    }

    const QString timeoutCommand = QStringLiteral(TEVROK_WINE_COMMANDS "/timeout.exe");
    std::string secretKey;
};

TEST_F(WindowsUpdate, MenuCommandRefusesABadSignatureAndReplacesTheProgramWithASignedBuild)
{
    const ProgramInstallation installation(WindowsEdition::x64());
    // A copy of its own, not a link to the build's: the script copies the new build over it.
    const QString executable = installation.executable(QStringLiteral("Tevrok.exe"));
    ASSERT_TRUE(QFile::remove(executable));
    ASSERT_TRUE(QFile::copy(testKeyBuild + QStringLiteral("/Tevrok.exe"), executable));
    ASSERT_TRUE(QFile::copy(timeoutCommand, installation.filePath(QStringLiteral("timeout.exe"))));
    const QByteArray oldBuild = fileBytes(executable);
    // The build as the linker made it; the folder runs it stripped.
    const QByteArray newBuild = fileBytes(testKeyBuild + QStringLiteral("/bin/Tevrok.exe"));
    ASSERT_FALSE(newBuild.isEmpty());
    ASSERT_NE(newBuild, oldBuild);

    const std::string body = newBuild.toStdString();
    const std::string goodSignature = signature(newBuild);
    const std::string badSignature = signature(newBuild + "x");
    std::atomic<bool> signedRight{false};
    LoopbackServer server;
    server.server().Get("/tumbel/Tevrok.exe", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    server.server().Get("/tumbel/Tevrok.exe.sig", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(signedRight ? goodSignature : badSignature, "application/octet-stream");
    });
    server.start();
    installation.writeConfiguration();
    {
        QFile ini(installation.filePath(QStringLiteral("tumbel.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("updateurl=" + QByteArray::fromStdString(server.url("/tumbel/Tevrok.exe")) + "\r\n");
    }

    DayLog log(installation.folder(), windowsCharset);
    XInput input(display());
    const ProgramProcess::WineDesktop onThisDisplay(WindowsEdition::x64());
    ProgramProcess program(installation, display(), QStringLiteral("Tevrok.exe"));
    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 90s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 成功连接到数据源"), 60s)) << log.dump().toStdString();

    // A signature that does not match: the download is refused, the program and its file stay.
    chooseOnlineUpdate(input, window);
    EXPECT_FALSE(input.waitForWindow(program.pid(), QStringLiteral("错误信息"), 30s).isEmpty())
        << "no error box; windows: " << input.windowTitles(program.pid()).join(", ").toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" --- 更新文件校验失败，已放弃更新"), 30s))
        << "requests: " << server.requests().size() << "\n"
        << log.dump().toStdString();
    input.key(QStringLiteral("Return"));
    EXPECT_EQ(server.requests().size(), 2u) << "the build and its signature";
    EXPECT_TRUE(program.running());
    EXPECT_EQ(fileBytes(executable), oldBuild);
    for (const char* file : {"TEVROK.NEW", "run.cmd", "tevrok.old"})
        EXPECT_FALSE(QFileInfo::exists(installation.filePath(QString::fromLatin1(file)))) << file;
    EXPECT_EQ(lineIndex(log, QStringLiteral(" --- 准备更新文件...")), -1);

    // Signed: the day's log is saved before the script ends the program (the auto-save, five
    // seconds after the download's first line, comes later than the script's two seconds).
    signedRight = true;
    chooseOnlineUpdate(input, window);
    // The program says it will be replaced and waits in that box for the script to end it.
    EXPECT_FALSE(input.waitForWindow(program.pid(), QStringLiteral("提示"), 30s).isEmpty())
        << "no notice; windows: " << input.windowTitles(program.pid()).join(", ").toStdString();
    ASSERT_TRUE(program.waitForExit(60s)) << "the script did not end the program\n"
                                          << log.dump().toStdString() << "\nscript:\n"
                                          << fileBytes(installation.filePath(QStringLiteral("run.cmd"))).toStdString();
    log.poll();
    const qsizetype prepared = lineIndex(log, QStringLiteral(" --- 准备更新文件..."));
    EXPECT_NE(prepared, -1) << "the log was not saved before the end\n" << log.dump().toStdString();

    // The new build starts from the folder: its start lines follow the update's in the day's log.
    bool started = false;
    for (int i = 0; i < 120 && !started; ++i) {
        log.poll();
        started = prepared != -1 && lineIndex(log, QStringLiteral(" 成功连接到数据源"), prepared) != -1;
        if (!started)
            std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(started) << "the new build did not start\n" << log.dump().toStdString();
    EXPECT_EQ(fileBytes(executable), newBuild);
    EXPECT_EQ(fileBytes(installation.filePath(QStringLiteral("tevrok.old"))), oldBuild);
    EXPECT_EQ(fileBytes(installation.filePath(QStringLiteral("TEVROK.NEW"))), newBuild);
}

} // namespace
} // namespace tevrok::testing
