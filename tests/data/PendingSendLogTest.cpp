#include "fixtures/DatabaseFile.h"
#include "fixtures/FileSizeLimit.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/PendingSendLog.h"
#include "data/SqliteDialect.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("无法写入文件“%1”：文件超出了磁盘或系统允许的大小。详细信息：File too large")
                      .arg(QDir::toNativeSeparators(pending.path())));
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
    for (const char* station : {"208", "209", "210"}) {
        PendingSendLog::Row row = rowFor(QString::fromLatin1(station));
        row.id = QStringLiteral("id-") + QString::fromLatin1(station);
        pending.add(row);
    }
    EXPECT_EQ(pending.writeTo(scratch, sql, log).ids, (QStringList{"id-208", "id-209", "id-210"}));
    EXPECT_EQ(stationNumbers(), (QStringList{"208", "209", "210"}));
    EXPECT_EQ(logged, (QStringList{" --- 补记发送记录：平台编号 208", " --- 补记发送记录：平台编号 209",
                                   " --- 补记发送记录：平台编号 210"}));
    EXPECT_FALSE(QFile::exists(pending.path()));
    EXPECT_TRUE(pending.writeTo(scratch, sql, log).ids.isEmpty()) << "each row is written once";
    EXPECT_EQ(stationNumbers().size(), 3);
}

TEST_F(PendingSendLogWrite, ADatabaseThatTakesNoRowKeepsThemAll)
{
    for (const char* station : {"208", "209"})
        pending.add(rowFor(QString::fromLatin1(station)));
    scratch.setSql(QStringLiteral("drop table qarvo_sendlog"));
    scratch.execute();
    const PendingSendLog::Written written = pending.writeTo(scratch, sql, log);
    EXPECT_TRUE(written.ids.isEmpty());
    EXPECT_EQ(written.setAside, 0);
    EXPECT_TRUE(logged.isEmpty());
    ASSERT_EQ(pending.rows().size(), 2);
    EXPECT_EQ(pending.rows()[0].values.stationNo, QStringLiteral("208"));
    EXPECT_FALSE(QFile::exists(pending.refusedPath()));
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row the database refuses for what it holds, while it takes the others, is set aside
// beside the file: the rows after it are written, nothing is written twice, and it is not
// tried again at every start.
TEST_F(PendingSendLogWrite, ARowTheDatabaseRefusesWhileItTakesOthersIsSetAsideWithALogLine)
{
    scratch.setSql(QStringLiteral("create trigger refuse before insert on qarvo_sendlog when new.stationNo like "
                                  "'bad%' begin select raise(abort, 'refused here'); end"));
    scratch.execute();
    for (const char* station : {"208", "bad1", "209", "bad2", "210"})
        pending.add(rowFor(QString::fromLatin1(station)));
    const QByteArray bad1 = PendingSendLog::lineOf(rowFor(QStringLiteral("bad1")));
    const QByteArray bad2 = PendingSendLog::lineOf(rowFor(QStringLiteral("bad2")));

    const PendingSendLog::Written written = pending.writeTo(scratch, sql, log);
    EXPECT_EQ(written.ids.size(), 3);
    EXPECT_EQ(written.setAside, 2);
    EXPECT_EQ(stationNumbers(), (QStringList{"208", "209", "210"}));
    EXPECT_FALSE(QFile::exists(pending.path()));
    EXPECT_EQ(contentOf(pending.refusedPath()), bad1 + '\n' + bad2 + '\n');
    EXPECT_EQ(logged.mid(3), (QStringList{" --- 发送记录无法补记，已移至 pending_sendlog_refused.txt：平台编号 bad1，"
                                          "数据库拒绝：refused here",
                                          " --- 发送记录无法补记，已移至 pending_sendlog_refused.txt：平台编号 bad2，"
                                          "数据库拒绝：refused here"}));

    // The first row refused, the database's state unknown: kept, unless an insert has just
    // worked, and then set aside after the two set aside before.
    logged.clear();
    pending.add(rowFor(QStringLiteral("bad3")));
    EXPECT_EQ(pending.writeTo(scratch, sql, log).setAside, 0);
    EXPECT_EQ(pending.rows().size(), 1);
    EXPECT_EQ(pending.writeTo(scratch, sql, log, true).setAside, 1);
    EXPECT_FALSE(QFile::exists(pending.path()));
    EXPECT_EQ(contentOf(pending.refusedPath()),
              bad1 + '\n' + bad2 + '\n' + PendingSendLog::lineOf(rowFor(QStringLiteral("bad3"))) + '\n');
    EXPECT_EQ(stationNumbers().size(), 3);
}

// Every entry is checked before it is inserted: each field there and of its type.
TEST_F(PendingSendLogWrite, AnEntryThatIsNoCompleteRowIsSetAsideWithItsReason)
{
    QJsonObject complete = QJsonDocument::fromJson(PendingSendLog::lineOf(rowFor(QStringLiteral("208")))).object();
    const auto without = [&](const char* key) {
        QJsonObject o = complete;
        o.remove(QLatin1String(key));
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject o = complete;
        o.insert(QLatin1String(key), value);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    const struct {
        QByteArray line;
        const char* reason;
    } cases[] = {
        {"{not json", "不是 JSON"},
        {"[1,2]", "不是 JSON 对象"},
        {"{}", "stationNo 缺少"},
        {without("returnjson"), "returnjson 缺少"},
        {with("volume", 356), "volume 不是文字"},
        {with("hm", QJsonValue()), "hm 不是文字"},
        {with("readTime", QStringLiteral("yesterday")), "readTime 不是日期时间"},
        {with("readTime", 5), "readTime 不是日期时间"},
        {without("sendtime"), "sendtime 缺少"},
        {with("sendtime", QJsonValue()), "sendtime 不是日期时间"},
        {with("id", 7), "id 不是文字"},
    };
    QByteArray file;
    for (const auto& c : cases)
        file += c.line + '\n';
    file += PendingSendLog::lineOf(rowFor(QStringLiteral("209"))) + '\n';
    {
        QFile out(pending.path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
    }

    const PendingSendLog::Written written = pending.writeTo(scratch, sql, log);
    EXPECT_EQ(written.ids.size(), 1);
    EXPECT_EQ(stationNumbers(), QStringList{"209"});
    EXPECT_EQ(written.setAside, int(std::size(cases)));
    ASSERT_EQ(logged.size(), 1 + qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString line = logged[qsizetype(i) + 1];
        EXPECT_TRUE(line.startsWith(
            QStringLiteral(" --- 发送记录无法补记，已移至 pending_sendlog_refused.txt：第 %1 行").arg(i + 1)))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(cases[i].reason))) << line.toStdString();
    }
    QByteArray refused;
    for (const auto& c : cases)
        refused += c.line + '\n';
    EXPECT_EQ(contentOf(pending.refusedPath()), refused) << "moved as they were";
    EXPECT_FALSE(QFile::exists(pending.path()));
}

} // namespace
} // namespace tevrok
