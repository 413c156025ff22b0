#include "data/SendJournal.h"
#include "data/PendingSendLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
