#include "fixtures/DatabaseFile.h"
#include "fixtures/FileSizeLimit.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/PendingSendLog.h"
#include "data/SqliteDialect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tevrok {
namespace {

PendingSendLog::Row rowFor(const QString& stationNo, const QString& answer = QStringLiteral("ok"))
{
    return {{stationNo, QStringLiteral("010001"), QStringLiteral("张三"), QStringLiteral("青山镇"),
             QDateTime(QDate(2023, 12, 1), QTime(8, 30, 15)), QStringLiteral("356"), QStringLiteral("12"),
             QStringLiteral(R"({"volume": 356,"stationNo": ")") + stationNo + QStringLiteral(R"("})"), answer},
            QDateTime(QDate(2023, 12, 19), QTime(8, 5, 3))};
}

QStringList valuesOf(const PendingSendLog::Row& row)
{
    const SqlDialect::SendLogRow& v = row.values;
    return {v.stationNo, v.tzh, v.hm,       v.dz,         v.readTime.toString(Qt::ISODate),
            v.volume,    v.sl,  v.sendJson, v.returnJson, row.sendTime.toString(Qt::ISODate)};
}

TEST(PendingSendLog, EveryValueComesBackExactly)
{
    QTemporaryDir folder;
    PendingSendLog pending(folder.filePath("log"));
    EXPECT_TRUE(pending.rows().isEmpty()) << "no file, no rows";

    const QString awkward[] = {
        QStringLiteral("line\nbreak\r\nand\ttab"),
        QStringLiteral("separators \u2028 and \u2029"),
        QStringLiteral(R"(quotes " ' and \ backslash)"),
        QStringLiteral("水表 😀"),
        QString(),
        QString(100000, u'x'),
    };
    QList<PendingSendLog::Row> kept;
    for (const QString& value : awkward) {
        PendingSendLog::Row row = rowFor(QStringLiteral("208"), value);
        row.values.hm = value;
        kept << row;
        pending.add(row);
    }
    PendingSendLog::Row noReadingTime = rowFor(QStringLiteral("209"));
    noReadingTime.values.readTime = QDateTime();
    kept << noReadingTime;
    pending.add(noReadingTime);

    const QList<PendingSendLog::Row> read = PendingSendLog(folder.filePath("log")).rows();
    ASSERT_EQ(read.size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(valuesOf(read[i]), valuesOf(kept[i])) << i;
    EXPECT_FALSE(read.last().values.readTime.isValid());
    EXPECT_EQ(QDir(folder.filePath("log")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(PendingSendLog::fileName)})
        << "no temporary copy left behind";
}

#if !defined(_WIN32)
// A full disk: the row that could not be kept is reported, and the rows kept before stay.
TEST(PendingSendLog, FullDiskKeepsTheRowsKeptBeforeAndSaysWhy)
{
    QTemporaryDir folder;
    PendingSendLog pending(folder.filePath("log"));
    pending.add(rowFor(QStringLiteral("208")));
    QFile file(pending.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    PendingSendLog::Row big = rowFor(QStringLiteral("209"), QString(8192, u'x'));
    try {
        const FileSizeLimit fullDisk(4096);
        pending.add(big);
        ADD_FAILURE() << "kept";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write " + QDir::toNativeSeparators(pending.path()).toStdString() + ": File too large");
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_EQ(pending.rows().size(), 1);
    EXPECT_EQ(QDir(folder.filePath("log")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
#endif

class PendingSendLogWrite : public ::testing::Test {
protected:
    PendingSendLogWrite() : database({SqliteDialect().createSendLogTable()})
    {
        connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
    }

    QStringList stationNumbers()
    {
        DataSet rows(connection);
        rows.setSql(QStringLiteral("select stationNo from qarvo_sendlog order by xh"));
        rows.open();
        QStringList result;
        for (rows.first(); !rows.eof(); rows.next())
            result << rows.text(QStringLiteral("stationNo"));
        return result;
    }

    DatabaseFile database;
    Connection connection;
    DataSet scratch{connection};
    SqliteDialect sql;
    QTemporaryDir folder;
    PendingSendLog pending{folder.path()};
    QStringList logged;
    PendingSendLog::Logged log = [this](const QString& text) { logged << text; };
};

TEST_F(PendingSendLogWrite, KeptRowsAreWrittenOldestFirstAndLeaveTheFile)
{
    for (const char* station : {"208", "209", "210"})
        pending.add(rowFor(QString::fromLatin1(station)));
    EXPECT_EQ(pending.writeTo(scratch, sql, log), 3);
    EXPECT_EQ(stationNumbers(), (QStringList{"208", "209", "210"}));
    EXPECT_EQ(logged, (QStringList{" --- 补记发送记录：平台编号 208", " --- 补记发送记录：平台编号 209",
                                   " --- 补记发送记录：平台编号 210"}));
    EXPECT_FALSE(QFile::exists(pending.path()));
    EXPECT_EQ(pending.writeTo(scratch, sql, log), 0) << "each row is written once";
    EXPECT_EQ(stationNumbers().size(), 3);
}

TEST_F(PendingSendLogWrite, TheFirstRefusedInsertStopsAndKeepsItAndTheRest)
{
    for (const char* station : {"208", "209"})
        pending.add(rowFor(QString::fromLatin1(station)));
    scratch.setSql(QStringLiteral("drop table qarvo_sendlog"));
    scratch.execute();
    EXPECT_EQ(pending.writeTo(scratch, sql, log), 0);
    EXPECT_TRUE(logged.isEmpty());
    ASSERT_EQ(pending.rows().size(), 2);
    EXPECT_EQ(pending.rows()[0].values.stationNo, QStringLiteral("208"));
}

TEST_F(PendingSendLogWrite, ALineThatIsNoRowStaysForAPersonToSee)
{
    pending.add(rowFor(QStringLiteral("208")));
    {
        QFile file(pending.path());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{not json\n");
    }
    pending.add(rowFor(QStringLiteral("209")));
    EXPECT_EQ(pending.rows().size(), 2);
    EXPECT_EQ(pending.writeTo(scratch, sql, log), 2);
    EXPECT_EQ(stationNumbers(), (QStringList{"208", "209"}));
    QFile file(pending.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{not json\n"));
}

} // namespace
} // namespace tevrok
