// The send operation on a real upload list and send log, posting to a server on 127.0.0.1.
#include "reporting/SendOperation.h"
#include "data/DataSet.h"
#include "data/PendingSendLog.h"
#include "data/SendJournal.h"
#include "data/SqlDialect.h"
#include "fixtures/DatabaseFile.h"
#include "fixtures/FileSizeLimit.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/SettableClock.h"
#include "fixtures/SqliteLockHolder.h"
#include "log/ActivityLog.h"
#include "net/PlatformTransport.h"
#include "platform/Termination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace tevrok {
namespace {

using testing::LoopbackServer;
using testing::SettableClock;

const QString stamp = QStringLiteral("2023-12-19 08:05:03.042");

class SendOperationTest : public ::testing::Test {
protected:
    SendOperationTest()
        : database({SqlDialect::forProvider(Connection::Provider::Sqlite).createSendLogTable(),
                    "create table candidates (stationNo varchar(50), tzh varchar(20), hm varchar(300), "
                    "dz varchar(300), zs int, sl int, cbrq datetime)",
                    "insert into candidates values ('208', '010001', '张三', '青山镇', 356, 12, "
                    "'2023-12-01 08:30:15')",
                    "insert into candidates values ('209', '010002', '李四', '青山镇', NULL, 3, "
                    "'2023-12-01 09:00:00')"}),
          log(&memo, &autoSaveTimer, &idleCloseTimer, logFolder.path())
    {
        connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
        list.setSql(QStringLiteral("select * from candidates order by stationNo"));
        list.open();
    }

    // The operation as the window runs it, posting through the real transport; the retry
    // pauses are recorded instead of waited.
    SendOperation operation(const QString& address)
    {
        address_ = address;
        return SendOperation(
            {list, scratch, []() -> const SqlDialect& { return SqlDialect::forProvider(Connection::Provider::Sqlite); },
             log, [this] { return address_; }, [] { return QStringLiteral("key-1"); },
             [this](const QString& url, const QString& apiKey, QString& responseText, QIODevice& body, int& status) {
                 ++posts;
                 if (duringPost)
                     duringPost();
                 return PlatformTransport().post(url, apiKey, responseText, body, &status);
             },
             [this](int ms) { waits.push_back(ms); }, [] {}});
    }
    QList<QStringList> sendLog()
    {
        DataSet rows(connection);
        rows.setSql(QStringLiteral("select stationNo, tzh, hm, dz, readTime, volume, sl, sendjson, returnjson from "
                                   "qarvo_sendlog order by xh"));
        rows.open();
        QList<QStringList> result;
        for (rows.first(); !rows.eof(); rows.next()) {
            QStringList row;
            for (const QString& field : rows.fieldNames())
                row << rows.text(field);
            result << row;
        }
        return result;
    }
    void answerWith(int status, const std::string& body)
    {
        server.server().Post("/api", [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/json");
        });
        server.start();
    }
    QString url() const { return QString::fromStdString(server.url("/api")); }

    DatabaseFile database;
    Connection connection;
    DataSet list{connection};
    DataSet scratch{connection};
    QTemporaryDir logFolder;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log;
    SettableClock clock{QDateTime(QDate(2023, 12, 19), QTime(8, 5, 3, 42))};
    LoopbackServer server;
    QString address_;
    int posts = 0;
    std::vector<int> waits;
    // Runs as each attempt starts.
    std::function<void()> duringPost;
};

const QString report = QStringLiteral(R"({"volume": 356,"stationNo": "208","readTime": "2023-12-01 08:30:15"})");

// Any answer ends the attempts: its body goes whole into the 结果 line and the row. A status of
// 300 or more says the platform did not take the report: a line after the 结果 line says so.
TEST_F(SendOperationTest, AnAnswerOfAnyStatusIsLoggedAndRecordedUnchangedAndAnErrorStatusIsARefusal)
{
    const struct {
        int status;
        std::string body;
        bool refused;
    } cases[] = {
        {200, R"({"code":200,"msg":"上报成功"})", false},
        {500, R"({"code":500,"msg":"server error"})", true},
        {200, R"({"msg":"it's a \"quoted\" answer"})", false},
        {404, "<html><body>Not Found</body></html>", true},
        {401, "", true},
        {200, "", false},
        {302, "", true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        server.server().Post("/api" + std::to_string(i),
                             [&c = cases[i]](const httplib::Request&, httplib::Response& r) {
                                 r.status = c.status;
                                 if (c.status == 302)
                                     r.set_header("Location", "/elsewhere");
                                 r.set_content(c.body, "application/json");
                             });
    }
    server.start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].status);
        const qsizetype logged = log.lines().size();
        const SendOperation::Outcome outcome =
            operation(QString::fromStdString(server.url("/api" + std::to_string(i)))).run();
        const QString answer = QString::fromStdString(cases[i].body);
        QStringList lines{stamp + QStringLiteral(" --- 数据：") + report,
                          stamp + QStringLiteral(" --- 结果：") + answer};
        if (cases[i].refused)
            lines << stamp + QStringLiteral(" --- 平台拒绝：HTTP %1").arg(cases[i].status);
        EXPECT_EQ(log.lines().mid(logged), lines);
        EXPECT_EQ(outcome.refused, cases[i].refused);
        EXPECT_EQ(outcome.status, cases[i].status);
        EXPECT_EQ(outcome.delivered(), !cases[i].refused);
        EXPECT_TRUE(outcome.answered && outcome.recorded);
        ASSERT_EQ(sendLog().size(), static_cast<int>(i + 1));
        EXPECT_EQ(sendLog().last(),
                  QStringList({"208", "010001", "张三", "青山镇", "2023-12-01 08:30:15", "356", "12", report, answer}));
        ASSERT_EQ(server.requests().size(), i + 1) << "one exchange, no retry, the redirect not followed";
        EXPECT_EQ(server.requests().back().body, report.toStdString());
    }
    EXPECT_EQ(list.recNo(), 1) << "the current row does not move";
    EXPECT_TRUE(waits.empty());
}

// The report is journalled and flushed before it goes out; the entries go once the row is
// written, so that a program ended during the exchange leaves a record of it.
TEST_F(SendOperationTest, TheReportIsJournalledWhileItIsOutAndTheEntryGoesWithItsRow)
{
    answerWith(200, "ok");
    const SendJournal journal(logFolder.path());
    QByteArray duringTheExchange;
    duringPost = [&] {
        QFile file(journal.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        duringTheExchange = file.readAll();
    };
    const SendOperation::Outcome outcome = operation(url()).run();
    const QJsonObject entry = QJsonDocument::fromJson(duringTheExchange).object();
    EXPECT_EQ(entry.value(QStringLiteral("state")).toString(), QStringLiteral("posting"));
    EXPECT_EQ(entry.value(QStringLiteral("sendjson")).toString(), report);
    EXPECT_EQ(entry.value(QStringLiteral("stationNo")).toString(), QStringLiteral("208"));
    EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), outcome.id);
    EXPECT_FALSE(outcome.id.isEmpty());
    EXPECT_EQ(sendLog().size(), 1);
    EXPECT_EQ(QFileInfo(journal.path()).size(), 0) << "no entry left";
}

// A report whose entry cannot be journalled and flushed does not go out: once delivered it
// could be recorded nowhere if the program ended. The outcome tells the sequence to stop.
TEST_F(SendOperationTest, AReportWhoseEntryCannotBeJournalledIsNotPosted)
{
    answerWith(200, "ok");
    const struct {
        const char* name;
        // Makes the journal of the folder unwritable; returns the log folder to use.
        std::function<QString(const QString& folder)> obstruct;
        bool fullDisk = false;
    } cases[] = {
        {"a file where the log folder goes",
         [](const QString& folder) {
             QFile blocker(folder + QStringLiteral("/not-a-folder"));
             EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
             return blocker.fileName() + QStringLiteral("/log");
         }},
#if !defined(_WIN32)
        {"a FIFO in the journal's place",
         [](const QString& folder) {
             EXPECT_EQ(::mkfifo(SendJournal(folder).path().toLocal8Bit().constData(), 0600), 0);
             return folder;
         }},
        {"a full disk", [](const QString& folder) { return folder; }, true},
#endif
        {"the journal at its bound",
         [](const QString& folder) {
             QFile full(SendJournal(folder).path());
             EXPECT_TRUE(full.open(QIODevice::WriteOnly));
             full.write(QByteArray(qsizetype(SendJournal::readLimit), '\n'));
             return folder;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QPlainTextEdit otherMemo;
        ActivityLog unwritable(&otherMemo, &autoSaveTimer, &idleCloseTimer, c.obstruct(folder.path()));
        const int before = posts;
        SendOperation::Outcome outcome;
        {
#if !defined(_WIN32)
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(100);
#endif
            outcome = SendOperation(
                          {list, scratch,
                           []() -> const SqlDialect& { return SqlDialect::forProvider(Connection::Provider::Sqlite); },
                           unwritable, [this] { return url(); }, [] { return QString(); },
                           [this](const QString& address, const QString& apiKey, QString& responseText, QIODevice& body,
                                  int& status) {
                               ++posts;
                               return PlatformTransport().post(address, apiKey, responseText, body, &status);
                           },
                           [](int) {}, [] {}})
                          .run();
        }
        EXPECT_EQ(posts, before) << "not posted";
        EXPECT_TRUE(outcome.attempted && outcome.unrecordable);
        EXPECT_FALSE(outcome.posted || outcome.answered);
        ASSERT_EQ(unwritable.lines().size(), 2);
        EXPECT_TRUE(unwritable.lines()[1].startsWith(stamp + QStringLiteral(" --- 出错：发送前无法记录，未发送：")))
            << unwritable.lines()[1].toStdString();
        EXPECT_TRUE(sendLog().isEmpty());
    }
}

// Delivered, and neither the send log nor the pending file takes the row: the journal's
// entries stay for the next start, and the outcome tells the sequence to stop.
TEST_F(SendOperationTest, AReportRecordedNowhereKeepsItsEntriesAndTellsTheSequenceToStop)
{
    answerWith(200, "ok");
    ASSERT_TRUE(QDir(logFolder.path()).mkdir(QLatin1String(PendingSendLog::fileName)));
    scratch.setSql(QStringLiteral("drop table qarvo_sendlog"));
    scratch.execute();
    const SendOperation::Outcome nowhere = operation(url()).run();
    EXPECT_TRUE(nowhere.answered);
    EXPECT_FALSE(nowhere.recorded || nowhere.kept);
    EXPECT_TRUE(nowhere.unrecordable);
    EXPECT_EQ(posts, 1);
    QFile journal(SendJournal(logFolder.path()).path());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = journal.readAll().trimmed().split('\n');
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(entries[1]).object().value(QStringLiteral("returnjson")).toString(),
              QStringLiteral("ok"));
}

// Asked to end during an attempt (SIGTERM): that attempt finishes and is recorded, no retry
// follows, and no further send starts.
TEST_F(SendOperationTest, AskedToEndTheAttemptUnderWayIsRecordedWithoutARetry)
{
    server.start();
    const QString closed = url();
    server.stop();
    duringPost = [] { platform::Termination::request(); };
    const SendOperation::Outcome outcome = operation(closed).run();
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(log.lines(), QStringList({stamp + QStringLiteral(" --- 数据：") + report,
                                        stamp + QStringLiteral(" --- 失败"), stamp + QStringLiteral(" --- 结果：")}));
    EXPECT_TRUE(outcome.recorded);
    EXPECT_EQ(sendLog().size(), 1);

    EXPECT_FALSE(operation(closed).run().attempted);
    platform::Termination::reset();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(sendLog().size(), 1);
}

TEST_F(SendOperationTest, EveryAttemptFailingGivesSixLinesAndARowWithoutAnswer)
{
    server.start();
    const QString closed = url();
    server.stop();
    operation(closed).run();
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(waits, (std::vector<int>{800, 800, 800}));
    EXPECT_EQ(log.lines(),
              QStringList({stamp + QStringLiteral(" --- 数据：") + report, stamp + QStringLiteral(" --- 失败"),
                           stamp + QStringLiteral(" --- 重试:1"), stamp + QStringLiteral(" --- 重试:2"),
                           stamp + QStringLiteral(" --- 重试:3"), stamp + QStringLiteral(" --- 结果：")}));
    ASSERT_EQ(sendLog().size(), 1);
    EXPECT_EQ(sendLog()[0].last(), QString());
}

TEST_F(SendOperationTest, ARetryThatSucceedsEndsTheRetries)
{
    int attempts = 0;
    answerWith(200, "late");
    SendOperation op(
        {list, scratch, []() -> const SqlDialect& { return SqlDialect::forProvider(Connection::Provider::Sqlite); },
         log, [this] { return url(); }, [] { return QString(); },
         [&](const QString& address, const QString& apiKey, QString& responseText, QIODevice& body, int& status) {
             // The body is rewound before every attempt.
             EXPECT_EQ(body.pos(), 0);
             return ++attempts >= 3 && PlatformTransport().post(address, apiKey, responseText, body, &status);
         },
         [this](int ms) { waits.push_back(ms); }, [] {}});
    op.run();
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(log.lines().mid(1),
              QStringList({stamp + QStringLiteral(" --- 失败"), stamp + QStringLiteral(" --- 重试:1"),
                           stamp + QStringLiteral(" --- 重试:2"), stamp + QStringLiteral(" --- 结果：late")}));
}

// Something handled during a retry pause (another command, the automatic upload) may move the
// list: the row recorded is still the one whose report was sent.
TEST_F(SendOperationTest, TheRecordedRowIsTheReportedOneWhenTheListMovesDuringTheRetries)
{
    answerWith(200, "ok");
    int attempts = 0;
    SendOperation op(
        {list, scratch, []() -> const SqlDialect& { return SqlDialect::forProvider(Connection::Provider::Sqlite); },
         log, [this] { return url(); }, [] { return QString(); },
         [&](const QString& address, const QString& apiKey, QString& responseText, QIODevice& body, int& status) {
             return ++attempts >= 2 && PlatformTransport().post(address, apiKey, responseText, body, &status);
         },
         [this](int) { list.next(); }, [] {}});
    const SendOperation::Outcome outcome = op.run();
    ASSERT_EQ(sendLog().size(), 1);
    EXPECT_EQ(sendLog()[0],
              QStringList({"208", "010001", "张三", "青山镇", "2023-12-01 08:30:15", "356", "12", report, "ok"}));
    EXPECT_TRUE(outcome.delivered());
    EXPECT_EQ(outcome.stationNo, QStringLiteral("208"));
}

// What a run reports back, as the program without a window prints it.
TEST_F(SendOperationTest, TheOutcomeTellsDeliveredUnansweredAndFailedApart)
{
    answerWith(200, "ok");
    const SendOperation::Outcome delivered = operation(url()).run();
    EXPECT_TRUE(delivered.attempted && delivered.answered && delivered.recorded);

    server.stop();
    const SendOperation::Outcome unanswered = operation(url()).run();
    EXPECT_TRUE(unanswered.attempted && !unanswered.answered && unanswered.recorded);
    EXPECT_FALSE(unanswered.delivered());

    list.next(); // no reading
    const SendOperation::Outcome failed = operation(url()).run();
    EXPECT_EQ(failed.stationNo, QStringLiteral("209"));
    EXPECT_FALSE(failed.delivered());
    EXPECT_FALSE(failed.error.isEmpty());

    list.close();
    EXPECT_FALSE(operation(url()).run().attempted);
}

TEST_F(SendOperationTest, AnAnswerLongerThanTheColumnIsRecordedCutToIt)
{
    const std::string answer(301, 'x');
    answerWith(200, answer);
    operation(url()).run();
    EXPECT_EQ(log.lines().last(), stamp + QStringLiteral(" --- 结果：") + QString::fromStdString(answer));
    ASSERT_EQ(sendLog().size(), 1);
    EXPECT_EQ(sendLog()[0].last(), QString(300, QLatin1Char('x')));
}

TEST(SendOperationResultLine, ALongAnswerIsShownCutWithTheCountOfWhatIsLeftOut)
{
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units, one character
    const struct {
        QString answer;
        QString shown;
    } cases[] = {
        {QString(), QString()},
        {QString(2000, u'x'), QString(2000, u'x')},
        {QString(2001, u'x'), QString(2000, u'x') + QStringLiteral("…（另有 1 字符未显示）")},
        {QString(1999, u'x') + emoji + QStringLiteral("yz"),
         QString(1999, u'x') + emoji + QStringLiteral("…（另有 2 字符未显示）")},
        {QString(2000, u'水') + emoji + emoji, QString(2000, u'水') + QStringLiteral("…（另有 2 字符未显示）")},
        {emoji.repeated(2000), emoji.repeated(2000)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendOperation::shownAnswer(c.answer), c.shown) << c.answer.size();
}

// An answer of any size: the call reads its first mebibyte, the line shows 2000 characters of
// it, the row the column's 300.
TEST_F(SendOperationTest, AHugeAnswerIsReadInPartAndLoggedAndRecordedShort)
{
    answerWith(200, std::string(8 * 1024 * 1024, 'x'));
    operation(url()).run();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(log.lines().last(), stamp + QStringLiteral(" --- 结果：") + QString(2000, u'x') +
                                      QStringLiteral("…（另有 1046576 字符未显示）"));
    ASSERT_EQ(sendLog().size(), 1);
    EXPECT_EQ(sendLog()[0].last(), QString(300, QLatin1Char('x')));
}

TEST_F(SendOperationTest, AnEmptyReadingIsNeitherSentNorRecorded)
{
    answerWith(200, "ok");
    list.next();
    operation(url()).run();
    EXPECT_EQ(posts, 0);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(stamp + QStringLiteral(" --- 出错："))) << log.lines()[0].toStdString();
    EXPECT_TRUE(log.lines()[0].contains(QStringLiteral("209")));
    EXPECT_TRUE(sendLog().isEmpty());
}

// A reading goes into the report unquoted: one that is no number would give invalid JSON or keys
// of its own.
TEST_F(SendOperationTest, AReadingThatIsNoNumberIsNeitherSentNorRecorded)
{
    answerWith(200, "ok");
    const struct {
        const char* reading;
        const char* stationNo;
    } cases[] = {{"abc", "301"}, {"0x1F", "302"}, {R"(1,"volume":999,"x":"y")", "303"}, {"7,5", "304"}};
    for (const auto& c : cases) {
        scratch.setStatement({QStringLiteral("insert into candidates values (?, '0', 'x', 'y', ?, 1, "
                                             "'2023-12-01 08:30:15')"),
                              {QString::fromUtf8(c.stationNo), QString::fromUtf8(c.reading)}});
        scratch.execute();
    }
    list.close();
    list.open();
    list.first();
    list.next(); // past 208; 209 has no reading
    for (const auto& c : cases) {
        list.next();
        const qsizetype logged = log.lines().size();
        operation(url()).run();
        ASSERT_EQ(log.lines().size(), logged + 1) << c.reading;
        EXPECT_EQ(log.lines().last(), stamp + QStringLiteral(" --- 出错：平台编号 ") + QString::fromUtf8(c.stationNo) +
                                          QStringLiteral(" 的读数“") + QString::fromUtf8(c.reading) +
                                          QStringLiteral("”不是数字，未发送"))
            << c.reading;
    }
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(sendLog().isEmpty());
}

TEST_F(SendOperationTest, AnEmptyOrClosedListSendsNothing)
{
    answerWith(200, "ok");
    list.close();
    operation(url()).run();
    list.setSql(QStringLiteral("select * from candidates where 1=0"));
    list.open();
    operation(url()).run();
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(sendLog().isEmpty());
}

// The send log's table is gone: the row is kept beside the day's log with a line saying so, and
// the next insert that works writes it too, with the time it was first meant for.
TEST_F(SendOperationTest, ARowTheDatabaseRefusesIsKeptAndWrittenAfterTheNextInsertThatWorks)
{
    answerWith(200, "ok");
    scratch.setSql(QStringLiteral("drop table qarvo_sendlog"));
    scratch.execute();
    operation(url()).run();
    ASSERT_EQ(log.lines().size(), 4);
    EXPECT_TRUE(log.lines()[2].startsWith(stamp + QStringLiteral(" --- 出错："))) << log.lines()[2].toStdString();
    EXPECT_TRUE(log.lines()[2].contains(QStringLiteral("qarvo_sendlog"))) << log.lines()[2].toStdString();
    EXPECT_EQ(log.lines()[3], stamp + QStringLiteral(" --- 发送记录暂存：平台编号 208"));
    const PendingSendLog pending(logFolder.path());
    ASSERT_EQ(pending.rows().size(), 1);
    EXPECT_EQ(pending.rows()[0].values.returnJson, QStringLiteral("ok"));
    EXPECT_EQ(pending.rows()[0].values.sendJson, report);

    scratch.setSql(SqlDialect::forProvider(Connection::Provider::Sqlite).createSendLogTable());
    scratch.execute();
    clock.advance(60000);
    const qsizetype logged = log.lines().size();
    operation(url()).run();
    EXPECT_EQ(log.lines().mid(logged + 2),
              QStringList{QStringLiteral("2023-12-19 08:06:03.042 --- 补记发送记录：平台编号 208")});
    const QStringList row = {"208", "010001", "张三", "青山镇", "2023-12-01 08:30:15", "356", "12", report, "ok"};
    EXPECT_EQ(sendLog(), QList<QStringList>({row, row}));
    DataSet times(connection);
    times.setSql(QStringLiteral("select sendtime from qarvo_sendlog order by xh"));
    times.open();
    times.last();
    EXPECT_EQ(times.text(QStringLiteral("sendtime")), QStringLiteral("2023-12-19 08:05:03"))
        << "the kept row keeps the time of its send";
    EXPECT_TRUE(pending.rows().isEmpty());
    EXPECT_FALSE(QFile::exists(pending.path()));
}

// The platform knows a meter by its number only, and JSON allows no leading zeros.
// A reading goes as its JSON number: the leading zeros dropped, a decimal's digits as the list
// holds them; the send log's volume column records it as sent.
TEST_F(SendOperationTest, APlatformNumberMissingIsNotSentAndAReadingGoesAsItsJsonNumber)
{
    answerWith(200, "ok");
    const struct {
        const char* select;
        const char* lastLine; // nullptr: sent
    } cases[] = {
        {"select NULL as stationNo, tzh, hm, dz, zs, sl, cbrq from candidates where stationNo = '208'",
         " --- 出错：台账号 010001 没有平台编号，未发送"},
        {"select '' as stationNo, tzh, hm, dz, zs, sl, cbrq from candidates where stationNo = '208'",
         " --- 出错：台账号 010001 没有平台编号，未发送"},
        {"select stationNo, tzh, hm, dz, '0000000000000000001' || '2' as zs, sl, cbrq from candidates where "
         "stationNo = '208'",
         nullptr},
        {"select stationNo, tzh, hm, dz, '1234567890123456789012345678901' as zs, sl, cbrq from candidates where "
         "stationNo = '208'",
         " --- 出错：平台编号 208 的读数超过 30 个字符，未发送"},
        {"select stationNo, tzh, hm, dz, '-007' as zs, sl, cbrq from candidates where stationNo = '208'", nullptr},
        {"select stationNo, tzh, hm, dz, '007.50' as zs, sl, cbrq from candidates where stationNo = '208'", nullptr},
        {"select stationNo, tzh, hm, dz, 12.25 as zs, sl, cbrq from candidates where stationNo = '208'", nullptr},
        {"select stationNo, tzh, hm, dz, zs, sl, NULL as cbrq from candidates where stationNo = '208'",
         " --- 出错：平台编号 208 的读数没有抄表日期，未发送"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        list.close();
        list.setSql(QString::fromUtf8(c.select));
        list.open();
        const int before = posts;
        operation(url()).run();
        if (c.lastLine) {
            EXPECT_EQ(posts, before);
            EXPECT_EQ(log.lines().last(), stamp + QString::fromUtf8(c.lastLine));
        } else {
            EXPECT_EQ(posts, before + 1);
        }
    }
    const char* const sent[] = {"12", "-7", "7.50", "12.25"};
    ASSERT_EQ(server.requests().size(), std::size(sent));
    const QList<QStringList> rows = sendLog();
    ASSERT_EQ(rows.size(), qsizetype(std::size(sent)));
    for (std::size_t i = 0; i < std::size(sent); ++i) {
        EXPECT_EQ(server.requests()[i].body, std::string(R"({"volume": )") + sent[i] +
                                                 R"(,"stationNo": "208","readTime": "2023-12-01 08:30:15"})");
        EXPECT_EQ(rows[int(i)][5], QString::fromLatin1(sent[i])) << "the volume column holds the text of the report";
    }
}

// SQLite counts characters: a platform number of 50 characters outside the Basic Multilingual
// Plane fits its column whole, so that a search of the send log finds it.
TEST_F(SendOperationTest, APlatformNumberOfFiftyCharactersOutsideTheBasicPlaneIsStoredWhole)
{
    answerWith(200, "ok");
    const QString emoji = QStringLiteral("😀").repeated(50);
    scratch.setStatement(
        {QStringLiteral("insert into candidates values (?, '1', 'x', 'y', 5, 1, '2023-12-01 08:30:15')"), {emoji}});
    scratch.execute();
    list.close();
    list.setSql(QStringLiteral("select * from candidates where zs = 5"));
    list.open();
    operation(url()).run();
    ASSERT_EQ(sendLog().size(), 1);
    EXPECT_EQ(sendLog()[0][0], emoji);
}

// Values longer than their columns, as a billing database may hold them: the row still lands,
// every text cut to its column.
TEST_F(SendOperationTest, EveryTextGoesInCutToItsColumnsWidth)
{
    answerWith(200, std::string(400, 'a'));
    scratch.setStatement(
        {QStringLiteral("insert into candidates values (?, ?, ?, ?, 7, ?, '2023-12-01 08:30:15')"),
         {QString(300, u'9'), QString(25, u'1'), QString(400, u'张'), QString(301, u'路'), QString(100000, u'x')}});
    scratch.execute();
    list.close();
    list.setSql(QStringLiteral("select * from candidates where zs = 7"));
    list.open();
    operation(url()).run();
    ASSERT_EQ(sendLog().size(), 1) << log.lines().join(u'\n').toStdString();
    const QStringList row = sendLog()[0];
    const struct {
        const char* column;
        qsizetype width;
    } columns[] = {{"stationNo", 50}, {"tzh", 20},       {"hm", 300},        {"dz", 300},
                   {"sl", 20},        {"sendjson", 300}, {"returnjson", 300}};
    const QStringList names = {"stationNo", "tzh", "hm", "dz", "readTime", "volume", "sl", "sendjson", "returnjson"};
    for (const auto& c : columns)
        EXPECT_EQ(row[names.indexOf(QString::fromLatin1(c.column))].size(), c.width) << c.column;
    EXPECT_EQ(row[names.indexOf("hm")], QString(300, u'张'));
    EXPECT_TRUE(row[names.indexOf("sendjson")].startsWith(QStringLiteral(R"({"volume": 7,"stationNo": "999)")));
    EXPECT_TRUE(PendingSendLog(logFolder.path()).rows().isEmpty());
}

TEST_F(SendOperationTest, ALockedDatabaseIsWaitedForAndALockHeldTooLongKeepsTheRow)
{
    answerWith(200, "ok");
    const struct {
        const char* name;
        int busyTimeoutMs;
        std::chrono::milliseconds hold;
        bool landsAtOnce;
    } cases[] = {
        {"released within the wait", 5000, std::chrono::milliseconds(800), true},
        {"held past the wait", 200, std::chrono::milliseconds(1500), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connection.close();
        connection.setBusyTimeoutMs(c.busyTimeoutMs);
        connection.ensureOpen();
        const qsizetype before = sendLog().size();
        {
            SqliteLockHolder lock(database.path(), c.hold);
            operation(url()).run();
        }
        const PendingSendLog pending(logFolder.path());
        if (c.landsAtOnce) {
            EXPECT_EQ(sendLog().size(), before + 1);
            EXPECT_TRUE(pending.rows().isEmpty());
            continue;
        }
        EXPECT_EQ(sendLog().size(), before);
        ASSERT_EQ(pending.rows().size(), 1);
        EXPECT_EQ(log.lines().last(), stamp + QStringLiteral(" --- 发送记录暂存：平台编号 208"));
        operation(url()).run();
        EXPECT_EQ(sendLog().size(), before + 2);
        EXPECT_TRUE(pending.rows().isEmpty());
        EXPECT_EQ(log.lines().last(), stamp + QStringLiteral(" --- 补记发送记录：平台编号 208"));
    }
}

} // namespace
} // namespace tevrok
