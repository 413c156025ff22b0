// tevrok-upload as the scheduler runs it: a program of its own in a temporary installation
// folder with a SQLite billing database and a platform on 127.0.0.1.
#include "data/PendingSendLog.h"
#include "data/SendJournal.h"
#include "data/SqlDialect.h"
#include "fixtures/BillingDatabase.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/SqliteFile.h"
#include "log/ActivityLog.h"
#include "platform/InstanceLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tevrok {
namespace {

using testing::LoopbackServer;

const QString answer = QStringLiteral(R"({"code":200,"msg":"上报成功"})");

QString day(int daysBack, const char* time)
{
    return QDate::currentDate().addDays(-daysBack).toString(QStringLiteral("yyyy-MM-dd ")) + QString::fromLatin1(time);
}

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// An installation folder with the command copied into it, tumbel.ini and billing.db.
class Installation {
public:
    Installation() { EXPECT_TRUE(QFile::copy(QStringLiteral(TEVROK_UPLOAD_PROGRAM), program())); }

    QString folder() const { return dir_.path() + u'/'; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString program() const { return path(QStringLiteral("tevrok-upload")); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString logFile() const { return path(QStringLiteral("log/") + ActivityLog::fileNameFor(QDate::currentDate())); }
    QStringList logLines() const
    {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    void execute(const QStringList& statements) const
    {
        SqliteFile::execute(path(QStringLiteral("billing.db")), statements);
    }
    QList<QStringList> rows(const QString& select) const
    {
        return SqliteFile::rows(path(QStringLiteral("billing.db")), select);
    }

    // A billing database with the program's tables, the settings row pointing at address,
    // two automatic customers with a reading each in the last five days and one outside.
    void billing(const QString& address) const
    {
        const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
        execute(testing::billingDatabase(
            {testing::BillingTable::Readings, testing::BillingTable::Customers},
            QStringList{sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable()} +
                sql.createSendLogIndexes() +
                QStringList{
                    QStringLiteral("insert into qarvo_ values ('%1', 'key-1', '0012')").arg(address),
                    "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('0012001', '001', '甲', "
                    "'一路', 1)",
                    "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('0012002', '002', '乙', "
                    "'二路', 1)",
                    QStringLiteral("insert into sf_yhsf values ('001', 356, 12, '%1', 5)").arg(day(5, "00:00:00")),
                    QStringLiteral("insert into sf_yhsf values ('002', 420, 7, '%1', 5)").arg(day(0, "00:00:01")),
                    QStringLiteral("insert into sf_yhsf values ('001', 300, 9, '%1', 5)").arg(day(6, "23:59:59"))}));
    }
    // ownKeys: further lines of section tevrok, each ended by CR LF.
    void configure(const QByteArray& database = "billing.db", const QByteArray& ownKeys = {}) const
    {
        write(QStringLiteral("tumbel.ini"),
              "[option]\r\nmydata=" + database + "\r\nmy=srv\r\n[tevrok]\r\nprovider=sqlite\r\n" + ownKeys);
    }

    // Gives the installation and everything in it to a user (root's test of another user's run).
    void giveTo(uid_t user) const
    {
        ASSERT_EQ(::chown(dir_.path().toLocal8Bit().constData(), user, user), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path().toStdString()))
            ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    }

    // Runs the command from another working directory, as a scheduler would; with asUser, as that
    // user (setpriv, without any other group).
    Finished run(std::optional<uid_t> asUser = std::nullopt) const
    {
        QProcess process;
        process.setWorkingDirectory(QDir::tempPath());
        if (asUser)
            process.start(QStringLiteral("setpriv"),
                          {QStringLiteral("--reuid=%1").arg(*asUser), QStringLiteral("--regid=%1").arg(*asUser),
                           QStringLiteral("--clear-groups"), program()});
        else
            process.start(program(), {});
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

private:
    QTemporaryDir dir_;
};

// The texts of log lines after their timestamps; the empty line of a start stays empty.
QStringList texts(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines)
        result << line.mid(QStringLiteral("2023-12-19 08:00:06.000").size());
    return result;
}

// A platform that answers every report and notes when each arrived.
class Platform {
public:
    explicit Platform(int status = 200)
    {
        server.server().Post("/api", [this, status](const httplib::Request&, httplib::Response& response) {
            {
                const std::lock_guard lock(mutex);
                arrivals.push_back(std::chrono::steady_clock::now());
            }
            response.status = status;
            response.set_content(answer.toStdString(), "application/json");
        });
        server.start();
    }
    QString url() const { return QString::fromStdString(server.url("/api")); }

    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
};

TEST(UploadCommand, PostsTheLastFiveDaysOneASecondRecordsAndLogsThemAndExitsZero)
{
    Installation installation;
    Platform platform;
    installation.billing(platform.url());
    installation.configure();
    const QByteArray ini = installation.read(QStringLiteral("tumbel.ini"));

    const Finished run = installation.run();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("0012001 已送达\n0012002 已送达\n可上传记录：2，已送达：2，未送达：0\n"));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

    const auto requests = platform.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const QString first =
        QStringLiteral(R"({"volume": 356,"stationNo": "0012001","readTime": "%1"})").arg(day(5, "00:00:00"));
    const QString second =
        QStringLiteral(R"({"volume": 420,"stationNo": "0012002","readTime": "%1"})").arg(day(0, "00:00:01"));
    EXPECT_EQ(QString::fromStdString(requests[0].body), first);
    EXPECT_EQ(QString::fromStdString(requests[1].body), second);
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.find("apikey")->second, "key-1");
        EXPECT_EQ(request.headers.find("Content-Type")->second, "Application/json;charset=UTF-8");
        EXPECT_EQ(request.headers.find("User-Agent")->second, "PostmanRuntime/7.32.2");
        EXPECT_EQ(request.headers.find("Accept-Encoding")->second, "gzip, deflate,br");
    }
    ASSERT_EQ(platform.arrivals.size(), 2u);
    EXPECT_GE(platform.arrivals[1] - platform.arrivals[0], std::chrono::milliseconds(1000));

    EXPECT_EQ(installation.rows(QStringLiteral("select stationNo, tzh, hm, dz, volume, sl, sendjson, returnjson from "
                                               "qarvo_sendlog order by xh")),
              QList<QStringList>({{"0012001", "001", "甲", "一路", "356", "12", first, answer},
                                  {"0012002", "002", "乙", "二路", "420", "7", second, answer}}));
    EXPECT_EQ(
        texts(installation.logLines()),
        QStringList({QString(), QStringLiteral(" 成功连接到数据源：srv,billing.db"), QStringLiteral(" 开始自动上传"),
                     QStringLiteral(" 可上传记录：2"), QStringLiteral(" --- 数据：") + first,
                     QStringLiteral(" --- 结果：") + answer, QStringLiteral(" --- 数据：") + second,
                     QStringLiteral(" --- 结果：") + answer, QStringLiteral(" 结束自动上传")}));
    EXPECT_EQ(installation.read(QStringLiteral("tumbel.ini")), ini) << "the configuration is never written";
}

// The pauses of tumbel.ini: the interval between reports as set; a value that is no whole number
// is the default, with a line of the day's log naming the key and the value.
TEST(UploadCommand, ReadsThePausesFromTheConfigurationAndLogsAValueItCannotTake)
{
    Installation installation;
    Platform platform;
    installation.billing(platform.url());
    installation.configure("billing.db", "sendinterval=300\r\nresumepause=abc\r\n");
    const Finished run = installation.run();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_EQ(platform.arrivals.size(), 2u);
    const auto between = platform.arrivals[1] - platform.arrivals[0];
    EXPECT_GE(between, std::chrono::milliseconds(300));
    EXPECT_LT(between, std::chrono::milliseconds(900));
    const QString note = QStringLiteral(" --- 配置文件 %1 中 resumepause 的值“abc”不是大于 0 的整数秒数，按 600 秒")
                             .arg(QDir::toNativeSeparators(installation.path(QStringLiteral("tumbel.ini"))));
    EXPECT_EQ(texts(installation.logLines()).count(note), 1) << installation.logLines().join(u'\n').toStdString();
}

// Start-up initialisation's table checks run first, with its lines; an empty selection is a
// run in which every report (none) was delivered.
TEST(UploadCommand, CreatesMissingTablesWithTheirLinesAndUploadsNothingFromAnEmptyList)
{
    Installation installation;
    installation.execute(testing::billingDatabase({testing::BillingTable::Readings, testing::BillingTable::Customers}));
    installation.configure();
    const Finished run = installation.run();
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("可上传记录：0，已送达：0，未送达：0\n"));
    EXPECT_EQ(texts(installation.logLines()),
              QStringList({QString(), QStringLiteral(" 成功连接到数据源：srv,billing.db"), QStringLiteral(" 创基础表"),
                           QStringLiteral(" 创建用户表"), QStringLiteral(" 创建日志表"),
                           QStringLiteral(" 创建日志表索引：tevrok_sendlog_sendtime"),
                           QStringLiteral(" 创建日志表索引：tevrok_sendlog_station_sendtime"),
                           QStringLiteral(" 开始自动上传"), QStringLiteral(" 可上传记录：0"),
                           QStringLiteral(" 结束自动上传")}));
    EXPECT_EQ(installation.rows(QStringLiteral("select count(*) from qarvo_")), QList<QStringList>({{"1"}}));
}

// A platform that does not answer: every reading gets its four attempts; after three readings
// in a row without an answer (the list's two, then the first again) the run pauses, saying so
// in the day's file and on the output, and a scheduler's stop during the pause ends it at once.
TEST(UploadCommand, AClosedPlatformPausesTheRunAfterThreeUnansweredReadingsAndASignalEndsThePause)
{
    Installation installation;
    QString closed;
    {
        Platform platform;
        closed = platform.url();
    }
    installation.billing(closed);
    installation.configure("billing.db", "resumepause=600\r\n");
    QProcess command;
    command.start(installation.program(), {});
    ASSERT_TRUE(command.waitForStarted());
    const QString pauseLine = QStringLiteral(" --- 平台连续 3 次没有回答，10 分钟后继续自动上传");
    for (int i = 0; i < 3000 && !texts(installation.logLines()).contains(pauseLine); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(texts(installation.logLines()).contains(pauseLine)) << installation.logLines().join('\n').toStdString();
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid_t(command.processId()), SIGTERM), 0);
    ASSERT_TRUE(command.waitForFinished(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3)) << "the pause went on";
    EXPECT_EQ(command.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(command.readAllStandardOutput()),
              QStringLiteral("0012001 未送达\n0012002 未送达\n0012001 未送达\n"
                             "平台连续 3 次没有回答，10 分钟后继续上传\n可上传记录：2，已送达：0，未送达：2\n"));
    EXPECT_TRUE(QString::fromUtf8(command.readAllStandardError()).contains(QStringLiteral("收到结束信号")));

    const auto attempts = [](const QString& report) {
        return QStringList({QStringLiteral(" --- 数据：") + report, QStringLiteral(" --- 失败"),
                            QStringLiteral(" --- 重试:1"), QStringLiteral(" --- 重试:2"), QStringLiteral(" --- 重试:3"),
                            QStringLiteral(" --- 结果：")});
    };
    const QString first =
        QStringLiteral(R"({"volume": 356,"stationNo": "0012001","readTime": "%1"})").arg(day(5, "00:00:00"));
    const QString second =
        QStringLiteral(R"({"volume": 420,"stationNo": "0012002","readTime": "%1"})").arg(day(0, "00:00:01"));
    EXPECT_EQ(texts(installation.logLines()).mid(4),
              attempts(first) + attempts(second) + attempts(first) +
                  QStringList(
                      {pauseLine, QStringLiteral(" --- 程序正在结束，停止自动上传"), QStringLiteral(" 结束自动上传")}));
    EXPECT_EQ(installation.rows(QStringLiteral("select stationNo, returnjson from qarvo_sendlog order by xh")),
              QList<QStringList>({{"0012001", ""}, {"0012002", ""}, {"0012001", ""}}));
}

// What keeps the command from running: the reason on one line of standard error, and the
// database file is never created by opening it.
TEST(UploadCommand, ARunThatCannotBeMadeExitsTwoWithItsReason)
{
    const struct {
        const char* name;
        QByteArray ini;
        const char* reason;
        // A FIFO put in the place of this file: the run says why it cannot go on instead of
        // waiting for a writer for ever.
        const char* fifo = nullptr;
    } cases[] = {
        // Said in Chinese, naming the file.
        {"missing database file", "[option]\r\nmydata=gone.db\r\n[tevrok]\r\nprovider=sqlite\r\n",
         "tevrok-upload: 无法打开数据库文件 *gone.db：文件或文件夹不存在。\n"},
        {"unknown provider", "[option]\r\nmydata=billing.db\r\n[tevrok]\r\nprovider=oracle\r\n",
         "tevrok-upload: 配置文件 *tumbel.ini 中的数据库类型“oracle”无效，应为 sqlserver 或 sqlite\n"},
        {"no tumbel.ini", {}, "tevrok-upload: 找不到配置文件 *tumbel.ini\n"},
        {"no lock", "[option]\r\nmydata=gone.db\r\n[tevrok]\r\nprovider=sqlite\r\n", "无法取得安装目录的运行锁 ",
         "tevrok.lock"},
        {"tumbel.ini a FIFO", {}, "tumbel.ini", "tumbel.ini"},
        // Not taken for a missing file, whose defaults would name SQL Server.
        {"tumbel.ini a folder", {}, "tevrok-upload: 无法读取文件“*tumbel.ini”：这是一个文件夹，不是文件。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        if (!c.ini.isEmpty())
            installation.write(QStringLiteral("tumbel.ini"), c.ini);
        if (QByteArray(c.name) == "tumbel.ini a folder") {
            ASSERT_TRUE(QDir().mkpath(installation.path(QStringLiteral("tumbel.ini"))));
        }
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(installation.path(QString::fromUtf8(c.fifo)).toLocal8Bit().constData(), 0666), 0);
            if (QByteArray(c.fifo) == "tevrok.lock") {
                const QString expected =
                    QStringLiteral("未上传：无法取得安装目录的运行锁 %1：这不是普通文件（是管道、设备或其他特殊文件）。"
                                   "详细信息：is not a regular file\n")
                        .arg(installation.path(QStringLiteral("tevrok.lock")));
                EXPECT_TRUE(installation.run().err.endsWith(expected)) << expected.toStdString();
            }
        }
        const Finished run = installation.run();
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("tevrok-upload: "))) << run.err.toStdString();
        // A reason with "*" is the whole line, the installation's folder in the star's place.
        const QString reason = QString::fromUtf8(c.reason);
        if (reason.contains(u'*'))
            EXPECT_EQ(run.err, QString(reason).replace(u'*', installation.path(QStringLiteral("x")).chopped(1)))
                << run.err.toStdString();
        else
            EXPECT_TRUE(run.err.contains(reason)) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(installation.path(QStringLiteral("gone.db"))));
        EXPECT_FALSE(QFile::exists(installation.logFile())) << "nothing to log";
        if (!c.fifo || QByteArray(c.fifo) != "tumbel.ini") {
            EXPECT_EQ(installation.read(QStringLiteral("tumbel.ini")), c.ini) << "never written";
        }
    }
}

// The window and the command take one lock per installation folder: either refuses while
// the other runs.
TEST(UploadCommand, TheInstallationsLockKeepsTheWindowAndTheCommandApart)
{
    Installation installation;
    installation.billing(QStringLiteral("http://127.0.0.1:1/api"));
    installation.configure();
    {
        // As the window holds it while it runs.
        const platform::InstanceLock window(QDir::toNativeSeparators(installation.folder()).toStdString());
        ASSERT_EQ(window.state(), platform::InstanceLock::State::Owned);
        // The day's log gets one line saying so, naming the holder as its note beside the lock
        // names it (none here at first, then the window's).
        const struct {
            const char* note;
            const char* line;
        } refusals[] = {
            {nullptr, " tevrok-upload 未上报：程序窗口或另一个 tevrok-upload 正在运行，本次运行退出（退出状态 3）"},
            {"tevrok\n", " tevrok-upload 未上报：程序窗口正在运行（定时上报由窗口进行），本次运行退出（退出状态 3）"},
        };
        for (const auto& refusal : refusals) {
            if (refusal.note)
                installation.write(QStringLiteral("tevrok.lock.holder"), refusal.note);
            const QStringList before = installation.logLines();
            const Finished run = installation.run();
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.err, QStringLiteral("tevrok-upload: 已经有一个实例运行了!\n"));
            EXPECT_TRUE(installation.rows(QStringLiteral("select * from qarvo_sendlog")).isEmpty());
            const QStringList lines = installation.logLines();
            ASSERT_EQ(lines.size(), before.size() + 1) << lines.join('\n').toStdString();
            EXPECT_EQ(lines.mid(0, before.size()), before);
            // After the log timestamp "yyyy-mm-dd hh:mm:ss.zzz".
            EXPECT_EQ(lines.last().mid(23), QString::fromUtf8(refusal.line)) << lines.last().toStdString();
        }
    }

    // A command that runs (its posts are slow to be answered) keeps a window from starting.
    LoopbackServer slow;
    std::atomic<bool> posted = false;
    slow.server().Post("/api", [&posted](const httplib::Request&, httplib::Response& response) {
        posted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("ok", "text/plain");
    });
    slow.start();
    installation.execute(
        {QStringLiteral("update qarvo_ set web = '%1'").arg(QString::fromStdString(slow.url("/api")))});
    QProcess command;
    command.start(installation.program(), {});
    ASSERT_TRUE(command.waitForStarted());
    // Probed once the command posts: a probe that came first would take the lock itself.
    for (int i = 0; i < 500 && !posted && command.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const platform::InstanceLock window(QDir::toNativeSeparators(installation.folder()).toStdString());
    EXPECT_EQ(window.state(), platform::InstanceLock::State::HeldByAnother);
    ASSERT_TRUE(command.waitForFinished(30000));
    EXPECT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();
}

// The day's file holds the window's runs and the command's, in the order they ran, whichever
// came first; nothing of either is lost.
TEST(UploadCommand, TheDaysLogKeepsTheWindowsAndTheCommandsLinesInOrder)
{
    Installation installation;
    Platform platform;
    installation.billing(platform.url());
    installation.configure();
    const QString logFolder = installation.path(QStringLiteral("log"));
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;

    // A window's run, then the command, then another window's run.
    {
        ActivityLog window(&memo, &autoSaveTimer, &idleCloseTimer, logFolder);
        window.load();
        window.add(QStringLiteral(" 窗口第一次"));
        window.save();
    }
    ASSERT_EQ(installation.run().status, 0);
    memo.clear();
    {
        ActivityLog window(&memo, &autoSaveTimer, &idleCloseTimer, logFolder);
        window.load();
        window.add(QStringLiteral(" 窗口第二次"));
        window.save();
    }
    ASSERT_EQ(installation.run().status, 0);

    const QStringList lines = installation.logLines();
    QStringList expected;
    const QStringList command{
        QString(),
        QStringLiteral(" 成功连接到数据源：srv,billing.db"),
        QStringLiteral(" 开始自动上传"),
        QStringLiteral(" 可上传记录：2"),
        QStringLiteral(" --- 数据：") + QString::fromStdString(platform.server.requests()[0].body),
        QStringLiteral(" --- 结果：") + answer,
        QStringLiteral(" --- 数据：") + QString::fromStdString(platform.server.requests()[1].body),
        QStringLiteral(" --- 结果：") + answer,
        QStringLiteral(" 结束自动上传")};
    expected << QString() << QStringLiteral(" 窗口第一次") << command << QString() << QStringLiteral(" 窗口第二次")
             << command;
    EXPECT_EQ(texts(lines).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    // Every line in time order, and the file in the window's format: CR LF after every line.
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty() && !lines[i - 1].isEmpty()) {
            EXPECT_LE(lines[i - 1].left(23), lines[i].left(23)) << i;
        }
    }
    const QByteArray bytes = installation.read(QDir(installation.folder()).relativeFilePath(installation.logFile()));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
}

// A clerk who may write the installation folder puts links and FIFOs where root's run of the
// command writes (the day's log, log/ itself): root's files outside keep their bytes, and the
// run ends instead of hanging.
TEST(UploadCommand, AnotherUsersLinksAndFifosInTheInstallationLeadNoWriteAnywhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    const struct {
        const char* name;
        bool folderLink;
        bool fifo;
        // log/ a link: the journal cannot be written either, so no report goes.
        std::size_t sent;
    } cases[] = {
        {"the day's log a link to root's file", false, false, 2},
        {"log/ a link to root's folder", true, false, 0},
        {"the day's log a FIFO", false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform platform;
        Installation installation;
        installation.billing(platform.url());
        installation.configure();
        QTemporaryDir outside;
        const QString rootsFile = outside.filePath(QFileInfo(installation.logFile()).fileName());
        {
            QFile file(rootsFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("root's own\n");
        }
        ASSERT_EQ(::chmod(rootsFile.toLocal8Bit().constData(), 0600), 0);
        const QByteArray log = installation.logFile().toLocal8Bit();
        const QByteArray logFolder = installation.path(QStringLiteral("log")).toLocal8Bit();
        if (c.folderLink) {
            ASSERT_EQ(::symlink(outside.path().toLocal8Bit().constData(), logFolder.constData()), 0);
            ASSERT_EQ(::lchown(logFolder.constData(), 65534, 65534), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(installation.path(QStringLiteral("log"))));
            if (c.fifo)
                ASSERT_EQ(::mkfifo(log.constData(), 0666), 0);
            else
                ASSERT_EQ(::symlink(rootsFile.toLocal8Bit().constData(), log.constData()), 0);
            ASSERT_EQ(::lchown(log.constData(), 65534, 65534), 0);
        }
        const Finished run = installation.run();
        EXPECT_EQ(platform.arrivals.size(), c.sent);
        EXPECT_TRUE(run.err.contains(c.fifo ? QStringLiteral("这不是普通文件")
                                            : QStringLiteral("这是一个符号链接，程序不会跟随它")))
            << run.err.toStdString() << run.out.toStdString();
        QFile file(rootsFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("root's own\n"));
    }
}

// The reports of a run as the platform, the send log, the pending file and the journal hold them.
struct Records {
    int received = 0;
    int rows = 0;
    int pending = 0;
    // The journal holds an entry (an emptied one is kept for the next report).
    bool journal = false;
};

Records recordsOf(const Installation& installation, const LoopbackServer& server)
{
    return {int(server.requests().size()),
            installation.rows(QStringLiteral("select count(*) from qarvo_sendlog"))[0][0].toInt(),
            int(PendingSendLog(installation.path(QStringLiteral("log"))).rows().size()),
            QFileInfo(installation.path(QStringLiteral("log/")) + QLatin1String(SendJournal::fileName)).size() > 0};
}

// A reader of the output that goes away (tevrok-upload | head -1) ends no run: every report
// that goes out is recorded.
TEST(UploadCommand, AReaderOfTheOutputThatGoesAwayEndsNoRun)
{
    Installation installation;
    Platform platform;
    installation.billing(platform.url());
    installation.configure();
    QProcess shell;
    shell.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("'%1' | head -c 1 >/dev/null; sleep 4").arg(installation.program())});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const Records records = recordsOf(installation, platform.server);
    EXPECT_EQ(records.received, 2);
    EXPECT_EQ(records.rows, 2);
    EXPECT_FALSE(records.journal);
    EXPECT_TRUE(texts(installation.logLines()).contains(QStringLiteral(" 结束自动上传")));
}

// A scheduler's stop (SIGTERM) while a report is out: the answer is waited for and recorded, and
// no further report goes.
TEST(UploadCommand, SigtermLetsTheReportUnderWayFinishAndBeRecordedAndSendsNoMore)
{
    Installation installation;
    LoopbackServer slow;
    std::atomic<int> posted = 0;
    slow.server().Post("/api", [&posted](const httplib::Request&, httplib::Response& response) {
        ++posted;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content(answer.toStdString(), "application/json");
    });
    slow.start();
    installation.billing(QString::fromStdString(slow.url("/api")));
    installation.configure();
    QProcess command;
    command.start(installation.program(), {});
    ASSERT_TRUE(command.waitForStarted());
    for (int i = 0; i < 1000 && posted == 0 && command.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(pid_t(command.processId()), SIGTERM), 0);
    ASSERT_TRUE(command.waitForFinished(30000));
    EXPECT_EQ(command.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(command.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(command.readAllStandardError()).contains(QStringLiteral("收到结束信号")));
    const Records records = recordsOf(installation, slow);
    EXPECT_EQ(records.received, 1);
    EXPECT_EQ(records.rows, 1);
    EXPECT_FALSE(records.journal);
    EXPECT_EQ(installation.rows(QStringLiteral("select returnjson from qarvo_sendlog")),
              QList<QStringList>({{answer}}));
    EXPECT_TRUE(texts(installation.logLines()).contains(QStringLiteral(" --- 程序正在结束，停止自动上传")));
}

// What nothing could record does not go out. Neither the send log nor the pending file takes
// the first report's row: it is delivered, stays in the journal and ends the run. The journal
// cannot be written (the log folder is a file, or the disk is full): no report goes at all.
TEST(UploadCommand, AReportThatCanBeRecordedNowhereStopsTheRun)
{
    const struct {
        const char* name;
        std::function<void(const Installation&)> obstruct;
        bool fullDisk;
        std::size_t sent;
        const char* reason;
    } cases[] = {
        {"neither the send log nor the pending file",
         [](const Installation& installation) {
             installation.execute({"create trigger refuse before insert on qarvo_sendlog begin select raise(abort, "
                                   "'read-only database'); end"});
             ASSERT_TRUE(QDir().mkpath(installation.path(QStringLiteral("log/pending_sendlog.txt"))));
         },
         false, 1, "pending_sendlog.txt"},
        {"the log folder a file",
         [](const Installation& installation) { installation.write(QStringLiteral("log"), "not a folder"); }, false, 0,
         "发送前无法记录，未发送"},
        {"a full disk", [](const Installation&) {}, true, 0, "send_journal.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        Platform platform;
        installation.billing(platform.url());
        installation.configure();
        c.obstruct(installation);
        Finished run;
        {
            // As for a user without root's reserve: the journal's entry is not written.
            std::optional<FileSizeLimit> fullDisk;
            if (c.fullDisk)
                fullDisk.emplace(100);
            run = installation.run();
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(platform.server.requests().size(), c.sent) << "no report after one that could not be recorded";
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
        EXPECT_TRUE(run.out.endsWith(QStringLiteral("可上传记录：2，已送达：0，未送达：2\n"))) << run.out.toStdString();
        EXPECT_EQ(installation.rows(QStringLiteral("select count(*) from qarvo_sendlog"))[0][0], QStringLiteral("0"));
    }
}

// A report whose row waited in the pending file and went in later in the run counts as
// delivered and recorded; a day's log that cannot be written gives status 4.
TEST(UploadCommand, ARowWrittenLaterCountsAsRecordedAndAnUnwritableDaysLogIsStatusFour)
{
    {
        Installation installation;
        LoopbackServer platform;
        int requests = 0;
        platform.server().Post("/api", [&](const httplib::Request&, httplib::Response& response) {
            // The database takes rows again from the second report on.
            if (++requests == 2)
                installation.execute({"delete from refusing"});
            response.set_content(answer.toStdString(), "application/json");
        });
        platform.start();
        installation.billing(QString::fromStdString(platform.url("/api")));
        installation.configure();
        installation.execute({"create table refusing (x int)", "insert into refusing values (1)",
                              "create trigger refuse before insert on qarvo_sendlog when exists (select 1 from "
                              "refusing) begin select raise(abort, 'locked for a while'); end"});
        const Finished run = installation.run();
        EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("0012001 已送达，未记录：locked for a while\n0012002 已送达\n0012001 "
                                          "已补记发送记录\n可上传记录：2，已送达：2，未送达：0\n"));
        const Records records = recordsOf(installation, platform);
        EXPECT_EQ(records.rows, 2);
        EXPECT_EQ(records.pending, 0);
    }
    {
        Installation installation;
        Platform platform;
        installation.billing(platform.url());
        installation.configure();
        ASSERT_TRUE(QDir().mkpath(installation.logFile()));
        const Finished run = installation.run();
        EXPECT_EQ(run.status, 4) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QFileInfo(installation.logFile()).fileName())) << run.err.toStdString();
        EXPECT_EQ(recordsOf(installation, platform.server).rows, 2);
    }
}

// An error status is the platform's refusal: the command says so and exits 1. Control characters
// of a platform number and an answer reach neither the terminal nor the day's log as they are.
TEST(UploadCommand, ARefusalIsSaidAndControlCharactersAreEscapedOnTheOutputAndBlankInTheLog)
{
    Installation installation;
    LoopbackServer platform;
    const std::string refusal = "{\"msg\":\"no\x0b\x0c\xc2\x85\x1b[2J\xe2\x80\xae\"}";
    platform.server().Post("/api", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content(refusal, "application/json");
    });
    platform.start();
    installation.billing(QString::fromStdString(platform.url("/api")));
    installation.execute({"delete from sf_yhsf where tzh = '002'",
                          "update qarvo_yhinfo set stationNo = '00' || char(10) || '12' || char(27) || '[31m001' "
                          "where tzh = '001'"});
    installation.configure();
    const Finished run = installation.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, QStringLiteral("00\\x0A12\\x1B[31m001 被拒绝：HTTP 404\n可上传记录：1，已送达：0，未送达：1\n"));
    EXPECT_EQ(platform.requests().size(), 1u);
    const QStringList lines = texts(installation.logLines());
    EXPECT_TRUE(lines.contains(QStringLiteral(" --- 结果：{\"msg\":\"no    [2J \"}")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" --- 平台拒绝：HTTP 404")));
    for (const QString& line : lines)
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() < 0x20 || c.unicode() == 0x85 || c.unicode() == 0x202E) << line.toStdString();
    EXPECT_EQ(installation.rows(QStringLiteral("select returnjson from qarvo_sendlog")),
              QList<QStringList>({{QString::fromStdString(refusal)}}));
}

// A run that ended while a report was out left its journal entry: the next run records it as a
// send-log row whose answer says the outcome is unknown, with a log line. While the pending file
// cannot be written (something in its place, a file past its read bound, a full disk) the entry
// stays in the journal, the run's own reports go beside it and are recorded, and the run ends
// with status 1 naming the journal; the first start that can write the pending file records it.
TEST(UploadCommand, AReportLeftJournalledByAnEndedRunIsRecordedAsOfUnknownOutcome)
{
    const struct {
        const char* name;
        std::function<void(const QString& pending)> obstruct;
        bool fullDisk = false;
        bool asClerk = false;
    } cases[] = {
        {"a pending file that can be written", [](const QString&) {}},
        {"a folder in its place", [](const QString& pending) { ASSERT_TRUE(QDir().mkpath(pending)); }},
        {"a FIFO in its place",
         [](const QString& pending) { ASSERT_EQ(::mkfifo(pending.toLocal8Bit().constData(), 0600), 0); }},
        {"a link in its place",
         [](const QString& pending) { ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), pending)); }},
        {"a file past its read bound",
         [](const QString& pending) {
             QFile file(pending);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(PendingSendLog::readLimit) + 1));
         }},
        {"a full disk",
         [](const QString& pending) {
             QFile file(pending);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Lines that are no rows: kept as they are by each rewrite of the file.
             file.write(QByteArray("x\n").repeated(100000));
         },
         true},
        // Only root's run could write it: the runs are a clerk's.
        {"a file of another user's",
         [](const QString& pending) {
             QFile file(pending);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_EQ(::chown(pending.toLocal8Bit().constData(), 65533, 65533), 0);
             ASSERT_EQ(::chmod(pending.toLocal8Bit().constData(), 0600), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        Platform platform;
        installation.billing(platform.url());
        installation.configure();
        PendingSendLog::Row row{{QStringLiteral("0012009"),
                                 QStringLiteral("009"),
                                 QStringLiteral("庚"),
                                 QStringLiteral("九路"),
                                 QDateTime(QDate(2023, 12, 1), QTime(8, 0)),
                                 QStringLiteral("5"),
                                 QStringLiteral("1"),
                                 QStringLiteral(R"({"volume": 5,"stationNo": "0012009"})"),
                                 {}},
                                QDateTime(QDate(2023, 12, 1), QTime(8, 0, 5)),
                                QStringLiteral("id-9")};
        const QString logFolder = installation.path(QStringLiteral("log"));
        SendJournal(logFolder).posting(row);
        const QString pending = PendingSendLog(logFolder).path();
        std::optional<uid_t> runAs;
        if (c.asClerk) {
            if (::geteuid() != 0)
                continue; // another user's file needs root to make
            installation.giveTo(65534);
            runAs = 65534;
        }
        c.obstruct(pending);
        const bool obstructed = QByteArray(c.name) != "a pending file that can be written";

        Finished run;
        {
            // Room for the database and the day's log, none for the pending file's rewrite.
            std::optional<FileSizeLimit> fullDisk;
            if (c.fullDisk)
                fullDisk.emplace(200000);
            run = installation.run(runAs);
        }
        const QList<QStringList> unknown = {{"0012009", SendJournal::unknownOutcome(), "2023-12-01 08:00:05"}};
        const QString recorded = QStringLiteral("select stationNo, returnjson, sendtime from qarvo_sendlog where "
                                                "stationNo = '0012009'");
        EXPECT_EQ(platform.arrivals.size(), 2u) << "the run's own reports go beside the entry";
        EXPECT_EQ(installation.rows(QStringLiteral("select count(*) from qarvo_sendlog where stationNo <> "
                                                   "'0012009'"))[0][0],
                  QStringLiteral("2"));
        if (!obstructed) {
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            EXPECT_EQ(installation.rows(recorded), unknown);
            const QStringList lines = texts(installation.logLines());
            EXPECT_TRUE(lines.contains(QStringLiteral(" --- 发送结果未知：平台编号 0012009")))
                << lines.join(u'\n').toStdString();
            EXPECT_FALSE(recordsOf(installation, platform.server).journal);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("send_journal.txt 中还有没有记入发送记录的发送")))
            << run.err.toStdString();
        EXPECT_TRUE(installation.read(QStringLiteral("log/send_journal.txt")).contains("\"id\":\"id-9\""))
            << "kept in the journal";
        EXPECT_TRUE(installation.rows(recorded).isEmpty());

        // The pending file back to a file the program can write: the next start records it.
        QFileInfo(pending).isDir() ? (void)QDir(pending).removeRecursively() : (void)QFile::remove(pending);
        const Finished later = installation.run(runAs);
        EXPECT_EQ(later.status, 0) << later.err.toStdString();
        EXPECT_EQ(installation.rows(recorded), unknown);
        EXPECT_FALSE(recordsOf(installation, platform.server).journal);
    }
}

// A billing table that lacks a column the selection reads: the run ends naming the column, not
// with the closed list's "Cannot perform this operation on a closed dataset".
TEST(UploadCommand, ABillingTableLackingAColumnEndsTheRunNamingIt)
{
    Installation installation;
    installation.billing(QStringLiteral("http://127.0.0.1:1/api"));
    installation.execute(
        {"drop table sf_yhsf", "create table sf_yhsf (tzh varchar(20), zs int, sl int, cbrq datetime)"});
    installation.configure();
    const Finished run = installation.run();
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no such column"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("sf"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("closed dataset"))) << run.err.toStdString();
}

} // namespace
} // namespace tevrok
