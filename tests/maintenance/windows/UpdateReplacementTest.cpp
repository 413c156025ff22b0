// The online update replacing a running program, with the system's own command processor: the
// command downloads the build from a loopback server and checks its signature, and the script
// it starts ends the running tevrok.exe (a stand-in program), keeps it as tevrok.old, copies
// the new build over it and starts that. A rejected, broken or refused download leaves the
// running program and its file as they were.
#include "maintenance/OnlineUpdate.h"

#include "fixtures/LoopbackServer.h"
#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"
#include "platform/ScriptStart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sodium.h>
#include <windows.h>

#include <array>

using tevrok::ActivityLog;
using tevrok::OnlineUpdate;
using tevrok::testing::LoopbackServer;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines "<process> <size of its file>" the stand-ins wrote as they started.
QList<QPair<DWORD, qint64>> startedRuns(const QString& folder)
{
    QList<QPair<DWORD, qint64>> runs;
    for (const QByteArray& line : readFile(QDir(folder).filePath(QStringLiteral("started.txt"))).split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2)
            runs.append({fields[0].toULong(), fields[1].toLongLong()});
    }
    return runs;
}

void endProcess(DWORD id)
{
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
}

struct Case {
    const char* name;
    int status;       // the answer's status
    bool signedByKey; // the signature is the publisher's over the served build
    bool cut;         // the body breaks off after its first part
    OnlineUpdate::Ending ending;
    // The installation folder's name holds %PATH%, which the command processor would expand.
    bool variableInFolder = false;
};

class UpdateReplacement : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        oldBuild = readFile(QStringLiteral(TEVROK_UPDATE_STAND_IN));
        ASSERT_FALSE(oldBuild.isEmpty());
        // Bytes after a program's image are no part of what the loader runs: the new build
        // starts as the old one does and tells itself apart by its length.
        newBuild = oldBuild + QByteArray(4096, 'N');
        executable = QDir::toNativeSeparators(folder.filePath(QStringLiteral("tevrok.exe")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEVROK_UPDATE_STAND_IN), executable));
        // The script inherits the program's current directory and PATH; the commands' folder
        // is made absolute (with its drive) before the current directory moves.
        const QString commands =
            QDir::toNativeSeparators(QFileInfo(QStringLiteral(TEVROK_WINE_COMMANDS)).absoluteFilePath());
        previousFolder = QDir::currentPath();
        previousPath = qgetenv("PATH");
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        qputenv("PATH", commands.toLocal8Bit() + ';' + previousPath);
    }

    void TearDown() override
    {
        for (const auto& run : startedRuns(folder.path()))
            endProcess(run.first);
        if (running.state() != QProcess::NotRunning) {
            running.kill();
            running.waitForFinished(10000);
        }
        QDir::setCurrent(previousFolder);
        qputenv("PATH", previousPath);
    }

    std::string sign(const QByteArray& bytes) const
    {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()), secretKey.data());
        return signature;
    }

    QString publicHex() const
    {
        std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> hex{};
        sodium_bin2hex(hex.data(), hex.size(), publicKey.data(), publicKey.size());
        return QString::fromLatin1(hex.data());
    }

    bool waitFor(const std::function<bool()>& condition, int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > milliseconds)
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    QTemporaryDir folder{QDir::tempPath() + (GetParam().variableInFolder ? QStringLiteral("/%PATH% Tevrok-XXXXXX")
                                                                         : QStringLiteral("/Tevrok-XXXXXX"))};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    QByteArray oldBuild;
    QByteArray newBuild;
    QString executable;
    QString previousFolder;
    QByteArray previousPath;
    QProcess running;
};

TEST_P(UpdateReplacement, ReplacesTheRunningProgramOnlyWithASignedWholeDownload)
{
    const Case& c = GetParam();
    const std::string body = newBuild.toStdString();
    const std::string signature = c.signedByKey ? sign(newBuild) : sign(newBuild + "x");
    LoopbackServer server;
    server.server().Get("/tumbel/Tevrok.exe", [&](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        if (!c.cut) {
            response.set_content(body, "application/octet-stream");
            return;
        }
        response.set_content_provider(body.size(), "application/octet-stream",
                                      [&body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset > 0)
                                              return false;
                                          sink.write(body.data(), body.size() / 2);
                                          return true;
                                      });
    });
    server.server().Get("/tumbel/Tevrok.exe.sig", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(signature, "application/octet-stream");
    });
    server.start();

    running.setWorkingDirectory(folder.path());
    running.start(executable, QStringList());
    ASSERT_TRUE(running.waitForStarted(30000)) << running.errorString().toStdString();
    ASSERT_TRUE(waitFor([&] { return startedRuns(folder.path()).size() == 1; }, 30000));

    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    QProgressBar bar;
    QLabel label(QStringLiteral("报送地址："));
    bool saved = false;
    bool closed = false;
    OnlineUpdate::Context context{
        log,
        &bar,
        &label,
        [&] { saved = true; },
        [](const QString& script) { return tevrok::platform::ScriptStart::start(script.toStdString()); },
        [&] { closed = true; },
        QLatin1Char('.')};
    OnlineUpdate::Settings settings;
    settings.updateUrl = QString::fromStdString(server.url("/tumbel/Tevrok.exe"));
    settings.publicKeyHex = publicHex();
    settings.executablePath = executable;
    settings.connectTimeout = std::chrono::seconds(5);
    settings.stallTimeout = std::chrono::seconds(5);
    const tevrok::testing::ScriptedDialogs dialogs;
    const OnlineUpdate::Result result = OnlineUpdate(context, settings).run();
    const bool replaced = c.ending == OnlineUpdate::Ending::Started;
    EXPECT_EQ(result.ending, c.ending) << result.message.toStdString();
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(saved, replaced);
    EXPECT_EQ(closed, replaced);

    if (replaced) {
        // The script copies the checked download two seconds later; meanwhile nobody may write,
        // move or delete it, so the build that starts is the one whose signature was checked.
        const QString download = folder.filePath(QStringLiteral("TEVROK.NEW"));
        QFile swap(download);
        EXPECT_FALSE(swap.open(QIODevice::ReadWrite)) << "the checked download could be written";
        swap.close();
        EXPECT_FALSE(QFile::rename(download, folder.filePath(QStringLiteral("moved.exe"))));
        EXPECT_FALSE(QFile::remove(download));
        // Two seconds' wait, then the end of the running program and the new one's start.
        EXPECT_TRUE(running.waitForFinished(30000)) << "the running program was not ended";
        ASSERT_TRUE(waitFor([&] { return startedRuns(folder.path()).size() == 2; }, 30000))
            << "the new build did not start; script:\n"
            << readFile(folder.filePath(QStringLiteral("run.cmd"))).toStdString();
        EXPECT_EQ(startedRuns(folder.path()).at(1).second, newBuild.size());
        EXPECT_EQ(readFile(executable), newBuild);
        EXPECT_EQ(readFile(folder.filePath(QStringLiteral("tevrok.old"))), oldBuild);
    } else {
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("run.cmd"))));
        // Long enough for a script to have ended the program.
        QTest::qWait(4000);
        EXPECT_EQ(running.state(), QProcess::Running);
        EXPECT_EQ(startedRuns(folder.path()).size(), 1);
        EXPECT_EQ(readFile(executable), oldBuild);
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("tevrok.old"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Downloads, UpdateReplacement,
                         ::testing::Values(Case{"Signed", 200, true, false, OnlineUpdate::Ending::Started},
                                           Case{"SignedInAFolderNamedWithAVariable", 200, true, false,
                                                OnlineUpdate::Ending::Started, true},
                                           Case{"BadSignature", 200, false, false, OnlineUpdate::Ending::Rejected},
                                           Case{"CutDownload", 200, true, true, OnlineUpdate::Ending::RequestFailed},
                                           Case{"ServerError", 500, true, false, OnlineUpdate::Ending::Refused}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
