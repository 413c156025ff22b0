#include "data/ProgramTables.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqliteDialect.h"
#include "fixtures/DatabaseFile.h"
#include "fixtures/SqliteLockHolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tevrok {
namespace {

// A probe that fails for another reason than a missing table (another program holds the
// database locked) is reported as it is: nothing is created, and the error is not CREATE
// TABLE's "already exists".
TEST(ProgramTables, AProbeThatFailsOnALockIsReportedAsItIsAndCreatesNothing)
{
    const SqliteDialect sql;
    DatabaseFile database({sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable(),
                           "insert into qarvo_ values ('http://x/', 'k', '0001')"});
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
    connection.setBusyTimeoutMs(300);
    DataSet query(connection);
    QStringList created;
    const auto logCreated = [&](const QString& text) { created << text; };
    // Held a little longer than a statement waits: the probe gives up, and whatever comes
    // right after it finds the database free again.
    for (const auto& step : {std::function<void()>([&] { ProgramTables::loadSettings(query, sql, {}, logCreated); }),
                             std::function<void()>([&] { ProgramTables::ensureTables(query, sql, logCreated); })}) {
        const SqliteLockHolder holder(database.path(), std::chrono::milliseconds(400));
        try {
            step();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("locked"), std::string::npos) << message;
            EXPECT_EQ(message.find("already exists"), std::string::npos) << message;
        }
    }
    EXPECT_TRUE(created.isEmpty());
    // Once the lock is gone the same calls read the row and create nothing.
    EXPECT_EQ(ProgramTables::loadSettings(query, sql, {}, logCreated).companyCode, QStringLiteral("0001"));
    ProgramTables::ensureTables(query, sql, logCreated);
    EXPECT_TRUE(created.isEmpty());

    // Missing tables are still made, each with its line.
    DatabaseFile empty({"create table other (x int)"});
    connection.close();
    connection.setTarget({Connection::Provider::Sqlite, empty.path(), {}});
    ProgramTables::loadSettings(query, sql, QStringLiteral("http://default/"), logCreated);
    ProgramTables::ensureTables(query, sql, logCreated);
    EXPECT_EQ(created, (QStringList{" 创基础表", " 创建用户表", " 创建日志表"}));
}

// The program's own index names on the send log, as SQLite lists them.
QStringList sendLogIndexes(const QString& path)
{
    QStringList names;
    const QString name = QStringLiteral("index-reader");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(QStringLiteral("select name from sqlite_master where type = 'index' and "
                                       "tbl_name = 'qarvo_sendlog' and sql is not null order by name"),
                        db);
        while (query.next())
            names << query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return names;
}

const QStringList programIndexes{"tevrok_sendlog_sendtime", "tevrok_sendlog_station_sendtime"};

QStringList createdLines()
{
    QStringList lines;
    for (const QString& name : programIndexes)
        lines << QStringLiteral(" 创建日志表索引：") + name;
    return lines;
}

// The send log's indexes are made after its table in a new database and in an existing one,
// each logged once it exists; a table of many rows is announced as a longer start first; a
// database that has them is left alone.
TEST(ProgramTables, MissingSendLogIndexesAreMadeAndLogged)
{
    const SqliteDialect sql;
    const QString longer = QStringLiteral(" --- 发送记录较多，正在创建日志表的索引，本次启动需要较长时间");
    const struct {
        const char* name;
        QStringList statements;
        QStringList expected;
    } cases[] = {
        {"new database", {}, createdLines()},
        {"existing send log of a few rows",
         {sql.createSendLogTable(),
          "insert into qarvo_sendlog (stationNo, sendtime) values ('1', '2024-03-01 08:00:00')"},
         createdLines()},
        {"existing send log of many rows",
         {sql.createSendLogTable(),
          QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                         "insert into qarvo_sendlog (stationNo, sendtime) select i % 50, "
                         "datetime('2024-01-01', '+' || i || ' seconds') from n")
              .arg(ProgramTables::manyRows)},
         QStringList{longer} + createdLines()},
        {"one index there already",
         {sql.createSendLogTable(), "create index tevrok_sendlog_sendtime on qarvo_sendlog (sendtime)"},
         {QStringLiteral(" 创建日志表索引：tevrok_sendlog_station_sendtime")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseFile database(QStringList{sql.createSettingsTable(), sql.createRegisterTable()} + c.statements);
        Connection connection;
        connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
        DataSet query(connection);
        QStringList logged;
        const auto log = [&](const QString& text) { logged << text; };
        ProgramTables::ensureTables(query, sql, log);
        logged.removeAll(QStringLiteral(" 创建日志表"));
        ProgramTables::ensureIndexes(query, sql, log);
        EXPECT_EQ(logged, c.expected);
        EXPECT_EQ(sendLogIndexes(database.path()), programIndexes);

        logged.clear();
        ProgramTables::ensureIndexes(query, sql, log);
        EXPECT_TRUE(logged.isEmpty()) << logged.join(u'|').toStdString();
    }
}

// A database that refuses the indexes (here a SQLite file that may only be read) gets one line
// naming the refusal, nothing is raised, and the send log is read as before.
TEST(ProgramTables, IndexesThatCannotBeMadeCostOneLineAndNothingElse)
{
    const SqliteDialect sql;
    DatabaseFile database({sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable(),
                           "insert into qarvo_sendlog (stationNo, sendtime) values ('1', '2024-03-01 08:00:00')"});
    // A write version above 2 in the file's header makes SQLite open the file read-only, for
    // every user, root included.
    {
        QFile file(database.path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(18);
        file.write("\x03", 1);
    }
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
    DataSet query(connection);
    QStringList logged;
    ProgramTables::ensureIndexes(query, sql, [&](const QString& text) { logged << text; });
    ASSERT_EQ(logged.size(), 1) << logged.join(u'|').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral(" --- 无法创建日志表的索引，报送记录照常查询（较慢）：")))
        << logged[0].toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("readonly"))) << logged[0].toStdString();

    query.setStatement(sql.selectSendLog({}));
    query.open();
    EXPECT_EQ(query.recordCount(), 1);
    EXPECT_TRUE(sendLogIndexes(database.path()).isEmpty());
}

} // namespace
} // namespace tevrok
