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
#include <stdexcept>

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
// run emptied holds nothing.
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

// A start that cannot write the pending file (a folder, a FIFO, a link or a file too long in its
// place, a full disk) leaves the entries in the journal. The reports after it add theirs beside
// them and take only their own out once recorded, so the earlier entries wait for a start that
// can record them.
TEST(SendJournal, EntriesAStartCouldNotRecordStayBesideTheReportsThatFollow)
{
    QTemporaryDir folder;
    const QString logFolder = folder.filePath(QStringLiteral("log"));
    SendJournal(logFolder).posting(rowFor(QStringLiteral("207"))); // a run killed while it was out
    PendingSendLog pending(logFolder);
    ASSERT_TRUE(QDir().mkpath(pending.path())); // a folder where the pending file goes
    QStringList logged;
    const auto log = [&](const QString& text) { logged << text; };
    EXPECT_THROW(SendJournal(logFolder).recover(pending, log), std::runtime_error);
    EXPECT_TRUE(logged.isEmpty());

    for (const char* stationNo : {"208", "209"}) {
        SendJournal journal(logFolder);
        PendingSendLog::Row row = rowFor(QString::fromLatin1(stationNo));
        journal.posting(row);
        row.values.returnJson = QStringLiteral("ok");
        journal.outcome(row);
        journal.clear();
        EXPECT_TRUE(journal.holdsEntries());
    }
    const QByteArray left = contentOf(SendJournal(logFolder).path());
    EXPECT_EQ(left.count('\n'), 1) << left.toStdString();
    EXPECT_TRUE(left.contains("\"id\":\"id-207\"")) << left.toStdString();

    // A report whose row went nowhere keeps its entries beside the earlier ones too.
    SendJournal unrecorded(logFolder);
    unrecorded.posting(rowFor(QStringLiteral("210")));

    ASSERT_TRUE(QDir().rmdir(pending.path()));
    EXPECT_EQ(SendJournal(logFolder).recover(pending, log), 2);
    EXPECT_EQ(logged, QStringList({QStringLiteral(" --- 发送结果未知：平台编号 207"),
                                   QStringLiteral(" --- 发送结果未知：平台编号 210")}));
    QStringList recovered;
    for (const PendingSendLog::Row& row : pending.rows())
        recovered << row.values.stationNo + u' ' + row.values.returnJson;
    EXPECT_EQ(recovered, QStringList({QStringLiteral("207 ") + SendJournal::unknownOutcome(),
                                      QStringLiteral("210 ") + SendJournal::unknownOutcome()}));
    EXPECT_FALSE(SendJournal(logFolder).holdsEntries());
}

// An entry keeps what the send log keeps of its row: an answer of a mebibyte (which the
// transport reads) goes in as its 300 characters, so that a start can always read the journal.
// A journal with no room left for an entry and its outcome below the read bound refuses the
// report: it must not go out.
TEST(SendJournal, AnEntryIsBoundedByItsColumnsAndAFullJournalRefusesTheReport)
{
    QTemporaryDir folder;
    const QString logFolder = folder.filePath(QStringLiteral("log"));
    PendingSendLog::Row widest = rowFor(QStringLiteral("208"));
    // Control characters take the most room in JSON (\uXXXX), each text past its column.
    const QString wide(100000, QChar(0x01));
    widest.values = {wide, wide, wide, wide, widest.values.readTime, wide, wide, wide, QString(1024 * 1024, u'x')};
    widest.id = QString(38, u'f');
    SendJournal journal(logFolder);
    journal.posting(widest);
    journal.outcome(widest);
    const QByteArray lines = contentOf(journal.path());
    ASSERT_EQ(lines.count('\n'), 2);
    for (const QByteArray& line : lines.split('\n'))
        EXPECT_LE(std::size_t(line.size()), SendJournal::entryLimit);
    PendingSendLog pending(logFolder);
    ASSERT_EQ(SendJournal(logFolder).recover(pending, [](const QString&) {}), 1);
    EXPECT_EQ(pending.rows()[0].values.returnJson, QString(300, u'x'));
    EXPECT_EQ(pending.rows()[0].values.stationNo, QString(50, QChar(0x01)));

    // Filled up to the bound by entries that wait for their record.
    QFile::remove(pending.path());
    const QByteArray almostFull(qsizetype(SendJournal::readLimit - SendJournal::entryLimit) - 2000, '\n');
    put(journal.path(), almostFull);
    SendJournal(logFolder).posting(rowFor(QStringLiteral("209")));
    const QByteArray full(qsizetype(SendJournal::readLimit - SendJournal::entryLimit), '\n');
    put(journal.path(), full);
    try {
        SendJournal(logFolder).posting(rowFor(QStringLiteral("210")));
        ADD_FAILURE() << "posted into a full journal";
    } catch (const std::runtime_error& refusal) {
        EXPECT_TRUE(QString::fromUtf8(refusal.what()).contains(QStringLiteral("上限"))) << refusal.what();
    }
    EXPECT_EQ(contentOf(journal.path()), full) << "nothing added";
}

// A line cut off by the end of an earlier run stays cut: the next report's entry starts a line
// of its own, and a start reads it.
TEST(SendJournal, AnEntryAfterALineCutOffStartsALineOfItsOwn)
{
    QTemporaryDir folder;
    const QString logFolder = folder.filePath(QStringLiteral("log"));
    SendJournal(logFolder).posting(rowFor(QStringLiteral("207")));
    QFile file(SendJournal(logFolder).path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"stationNo\":\"20");
    file.close();
    SendJournal(logFolder).posting(rowFor(QStringLiteral("208")));
    PendingSendLog pending(logFolder);
    QStringList logged;
    SendJournal(logFolder).recover(pending, [&](const QString& text) { logged << text; });
    EXPECT_EQ(logged, QStringList({QStringLiteral(" --- 发送结果未知：平台编号 207"),
                                   QStringLiteral(" --- 发送结果未知：平台编号 208")}));
}

} // namespace
} // namespace tevrok
