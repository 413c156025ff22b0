#include "data/SendJournal.h"
#include "data/PendingSendLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tevrok {
namespace {

PendingSendLog::Row rowFor(const QString& stationNo, const QString& answer = {})
{
    return {{stationNo, QStringLiteral("010001"), QStringLiteral("张三"), QStringLiteral("青山镇"),
             QDateTime(QDate(2023, 12, 1), QTime(8, 30, 15)), QStringLiteral("356"), QStringLiteral("12"),
             QStringLiteral(R"({"volume": 356,"stationNo": ")") + stationNo + QStringLiteral(R"("})"), answer},
            QDateTime(QDate(2023, 12, 19), QTime(8, 5, 3)),
            QStringLiteral("id-") + stationNo};
}

// A run that ended with a report out (or answered but not yet recorded) leaves its entry; the
// next start makes it a pending row, which the start then writes to the send log.
TEST(SendJournal, AStartTurnsTheEntryLeftByARunIntoAPendingRowOfItsOutcome)
{
    const struct {
        const char* name;
        bool answered;
        QString returnJson;
        QStringList logged;
    } cases[] = {
        {"killed while the report was out",
         false,
         SendJournal::unknownOutcome(),
         {QStringLiteral(" --- 发送结果未知：平台编号 208")}},
        {"killed after the answer", true, QStringLiteral(R"({"code":200})"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString logFolder = folder.filePath(QStringLiteral("log"));
        SendJournal journal(logFolder);
        PendingSendLog::Row row = rowFor(QStringLiteral("208"));
        journal.posting(row);
        if (c.answered) {
            row.values.returnJson = QStringLiteral(R"({"code":200})");
            journal.outcome(row);
        }

        PendingSendLog pending(logFolder);
        QStringList logged;
        EXPECT_EQ(SendJournal(logFolder).recover(pending, [&](const QString& text) { logged << text; }), 1);
        EXPECT_EQ(logged, c.logged);
        const QList<PendingSendLog::Row> rows = pending.rows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].values.returnJson, c.returnJson);
        EXPECT_EQ(rows[0].values.sendJson, row.values.sendJson);
        EXPECT_EQ(rows[0].sendTime, row.sendTime);
        EXPECT_EQ(rows[0].id, row.id);
        EXPECT_FALSE(QFile::exists(journal.path()));
        EXPECT_EQ(SendJournal(logFolder).recover(pending, [&](const QString& text) { logged << text; }), 0)
            << "recorded once";
        EXPECT_EQ(pending.rows().size(), 1);
    }
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// What a start makes of the file's shapes: a report's entries follow each other and the last
// complete one counts; a last line cut off by the end of the run (a kill or a power cut in the
// middle of its write) is left out, so a report cut off while being journalled as posting,
// which had not gone out yet, gets no row, and one cut off while its outcome was written keeps
// its posting entry; an earlier version's file holds one entry and reads as before; a file the
// run emptied holds nothing; a new report replaces entries that a failed clearing left.
TEST(SendJournal, TheLastWholeEntryOfAReportCountsAndALineCutOffAtTheEndIsLeftOut)
{
    const QString answer = QStringLiteral(R"({"code":200})");
    const struct {
        const char* name;
        std::function<void(SendJournal&, const PendingSendLog::Row& posted, const PendingSendLog::Row& answered)> write;
        QStringList returnJsons;
        QStringList logged;
    } cases[] = {
        {"posting, then its outcome",
         [](SendJournal& j, const auto& posted, const auto& answered) {
             j.posting(posted);
             j.outcome(answered);
         },
         {answer},
         {}},
        {"the outcome cut off",
         [](SendJournal& j, const auto& posted, const auto& answered) {
             j.posting(posted);
             j.outcome(answered);
             const QByteArray whole = contentOf(j.path());
             put(j.path(), whole.left(whole.indexOf('\n') + 1 + (whole.size() - whole.indexOf('\n')) / 2));
         },
         {SendJournal::unknownOutcome()},
         {QStringLiteral(" --- 发送结果未知：平台编号 208")}},
        {"the outcome without its line end",
         [](SendJournal& j, const auto& posted, const auto& answered) {
             j.posting(posted);
             j.outcome(answered);
             put(j.path(), contentOf(j.path()).chopped(1));
         },
         {SendJournal::unknownOutcome()},
         {QStringLiteral(" --- 发送结果未知：平台编号 208")}},
        {"posting cut off",
         [](SendJournal& j, const auto& posted, const auto&) {
             j.posting(posted);
             const QByteArray whole = contentOf(j.path());
             put(j.path(), whole.left(whole.size() / 2));
         },
         {},
         {}},
        {"an earlier version's answered entry",
         [](SendJournal& j, const auto&, const auto& answered) {
             QJsonObject entry = QJsonDocument::fromJson(PendingSendLog::lineOf(answered)).object();
             entry.insert(QStringLiteral("state"), QStringLiteral("done"));
             QDir().mkpath(QFileInfo(j.path()).path());
             put(j.path(), QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
         },
         {answer},
         {}},
        {"emptied after its row",
         [](SendJournal& j, const auto& posted, const auto& answered) {
             j.posting(posted);
             j.outcome(answered);
             j.clear();
         },
         {},
         {}},
        {"a report after entries a failed clearing left",
         [](SendJournal& j, const auto& posted, const auto& answered) {
             PendingSendLog::Row earlier = answered;
             earlier.id = QStringLiteral("id-earlier");
             earlier.values.stationNo = QStringLiteral("207");
             j.posting(earlier);
             j.outcome(earlier);
             j.posting(posted);
         },
         {SendJournal::unknownOutcome()},
         {QStringLiteral(" --- 发送结果未知：平台编号 208")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString logFolder = folder.filePath(QStringLiteral("log"));
        SendJournal journal(logFolder);
        const PendingSendLog::Row posted = rowFor(QStringLiteral("208"));
        const PendingSendLog::Row answered = rowFor(QStringLiteral("208"), answer);
        c.write(journal, posted, answered);

        PendingSendLog pending(logFolder);
        QStringList logged;
        EXPECT_EQ(SendJournal(logFolder).recover(pending, [&](const QString& text) { logged << text; }),
                  c.returnJsons.size());
        EXPECT_EQ(logged, c.logged);
        QStringList returnJsons;
        for (const PendingSendLog::Row& row : pending.rows()) {
            returnJsons << row.values.returnJson;
            EXPECT_EQ(row.values.stationNo, QStringLiteral("208"));
            EXPECT_EQ(row.id, posted.id);
            EXPECT_EQ(row.values.sendJson, posted.values.sendJson);
        }
        EXPECT_EQ(returnJsons, c.returnJsons);
        EXPECT_EQ(contentOf(journal.path()), QByteArray()) << "nothing left to record twice";
    }
}

TEST(SendJournal, AnEntryThatCannotBeReadGoesToThePendingFileForItsCheck)
{
    QTemporaryDir folder;
    const QString logFolder = folder.filePath(QStringLiteral("log"));
    SendJournal journal(logFolder);
    journal.posting(rowFor(QStringLiteral("208")));
    {
        QFile file(journal.path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"state\":\"posting\"}\n");
    }
    PendingSendLog pending(logFolder);
    EXPECT_EQ(journal.recover(pending, [](const QString&) {}), 2);
    EXPECT_EQ(pending.rows().size(), 1);
    QFile kept(pending.path());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().endsWith("{\"state\":\"posting\"}\n")) << "kept as it was, not dropped";
    EXPECT_FALSE(QFile::exists(journal.path()));
}

} // namespace
} // namespace tevrok
