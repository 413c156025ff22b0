#include "fixtures/BillingDatabase.h"
#include "fixtures/DatabaseFile.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/ProgramTables.h"
#include "data/SqlServerDialect.h"
#include "data/SqliteDialect.h"
#include "data/TableDefinitions.h"

#include <gtest/gtest.h>

using tevrok::BoundStatement;
using tevrok::Connection;
using tevrok::DataSet;
using tevrok::SqlDialect;
using tevrok::SqliteDialect;
using tevrok::SqlServerDialect;
using tevrok::TableDefinition;
using tevrok::TableDefinitions;

namespace {

// The program's three tables, created by the SQLite dialect's own statements.
class SqliteTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.setTarget({Connection::Provider::Sqlite, file.path(), {}});
        for (const QString& create :
             {dialect.createSettingsTable(), dialect.createRegisterTable(), dialect.createSendLogTable()})
            run({create, {}});
    }

    int run(const BoundStatement& statement)
    {
        DataSet scratch(connection);
        scratch.setStatement(statement);
        return scratch.execute();
    }

    // Opens the statement in the test's data set.
    DataSet& open(const BoundStatement& statement)
    {
        rows.setStatement(statement);
        rows.open();
        return rows;
    }

    QStringList column(const BoundStatement& statement, const QString& field)
    {
        QStringList values;
        for (open(statement).first(); !rows.eof(); rows.next())
            values << rows.text(field);
        return values;
    }

    const SqliteDialect dialect{};
    DatabaseFile file;
    Connection connection;
    DataSet rows{connection};
};

std::string refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

bool isRecent(const QDateTime& time)
{
    return time.isValid() && qAbs(time.secsTo(QDateTime::currentDateTime())) <= 5;
}

} // namespace

TEST_F(SqliteTables, ProbesSucceedOnceTheTablesExist)
{
    DatabaseFile empty;
    Connection bare;
    bare.setTarget({Connection::Provider::Sqlite, empty.path(), {}});
    DataSet probe(bare);
    for (const QString& statement :
         {dialect.selectSettings(), dialect.probeRegisterTable(), dialect.probeSendLogTable()}) {
        probe.setSql(statement);
        EXPECT_THROW(probe.open(), std::runtime_error) << statement.toStdString();
        rows.setSql(statement);
        EXPECT_NO_THROW(rows.open()) << statement.toStdString();
        EXPECT_EQ(rows.recordCount(), 0);
    }
}

TEST_F(SqliteTables, EveryTextColumnRefusesAValueLongerThanItsWidth)
{
    for (const TableDefinition* table :
         {&TableDefinitions::settings(), &TableDefinitions::accountRegister(), &TableDefinitions::sendLog()}) {
        for (const TableDefinition::Column& column : table->columns) {
            if (column.type != TableDefinition::Type::Varchar)
                continue;
            SCOPED_TRACE((table->name + "." + column.name).toStdString());
            const QString insert = QString("insert into %1 (%2) values (?)").arg(table->name, column.name);
            EXPECT_EQ(run({insert, {QString(column.width, QChar(u'水'))}}), 1);
            const std::string error = refusal([&] { run({insert, {QString(column.width + 1, 'x')}}); });
            EXPECT_NE(error.find("CHECK constraint failed"), std::string::npos) << error;
        }
    }
    EXPECT_EQ(column({"select gsid from qarvo_ where gsid is not null", {}}, "gsid"), QStringList{QString(10, u'水')});
}

TEST_F(SqliteTables, DefaultSettingsRowHoldsTheAddressAnEmptyKeyAndFourZeros)
{
    run(dialect.insertDefaultSettings("http://platform.example:9990/waterConservation/useWater/"));
    DataSet& settings = open({dialect.selectSettings(), {}});
    ASSERT_EQ(settings.recordCount(), 1);
    EXPECT_EQ(settings.text("web"), "http://platform.example:9990/waterConservation/useWater/");
    EXPECT_FALSE(settings.isNull("apikey"));
    EXPECT_EQ(settings.text("apikey"), "");
    EXPECT_EQ(settings.text("gsid"), "0000");

    EXPECT_EQ(run(dialect.updateSettings("http://other/", "k'ey", "0012")), 1);
    EXPECT_EQ(column({dialect.selectSettings(), {}}, "apikey"), QStringList{"k'ey"});
}

TEST_F(SqliteTables, SendLogRowsAreNumberedFromOneWithTheServersTime)
{
    SqlDialect::SendLogRow row{"0012345",
                               "345",
                               "王五",
                               "幸福路1号",
                               QDateTime(QDate(2024, 3, 1), QTime(9, 15, 2, 789)),
                               "120",
                               "3",
                               R"({"stationNo":"0012345"})",
                               "it's \"ok\""};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(dialect.insertSendLog(row)), 1);

    EXPECT_EQ(column({"select xh from qarvo_sendlog order by xh", {}}, "xh"), (QStringList{"1", "2", "3"}));
    DataSet& log = open({"select * from qarvo_sendlog where xh = 1", {}});
    EXPECT_EQ(log.text("readTime"), "2024-03-01 09:15:02") << "stored to the whole second";
    EXPECT_EQ(log.text("returnjson"), "it's \"ok\"");
    EXPECT_TRUE(isRecent(log.dateTime("sendtime"))) << log.text("sendtime").toStdString();
    EXPECT_TRUE(log.isNull("unsendtime"));
}

// Every text of a send-log row goes in cut to its column, on both servers; a row recorded late
// carries the time it was meant for.
TEST_F(SqliteTables, SendLogTextsAreCutToTheirColumnsAndALateRowKeepsItsTime)
{
    SqlDialect::SendLogRow row{QString(51, u'1'),
                               QString(21, u'2'),
                               QString(301, u'王'),
                               QString(301, u'路'),
                               QDateTime(QDate(2024, 3, 1), QTime(9, 15, 2)),
                               QString(31, u'3'),
                               QString(100000, u'4'),
                               QString(301, u'{'),
                               QString(301, u'}')};
    EXPECT_EQ(run(dialect.insertSendLog(row)), 1);
    EXPECT_EQ(run(dialect.insertSendLog(row, QDateTime(QDate(2024, 3, 2), QTime(23, 59, 58, 700)))), 1);

    const struct {
        const char* column;
        int width;
    } columns[] = {{"stationNo", 50}, {"tzh", 20}, {"hm", 300},       {"dz", 300},
                   {"volume", 30},    {"sl", 20},  {"sendjson", 300}, {"returnjson", 300}};
    for (const auto& c : columns) {
        for (const QString& value : column({"select * from qarvo_sendlog", {}}, QString::fromLatin1(c.column)))
            EXPECT_EQ(value.size(), c.width) << c.column;
    }
    EXPECT_EQ(column({"select sendtime from qarvo_sendlog where xh = 2", {}}, "sendtime"),
              QStringList{"2024-03-02 23:59:58"});

    // SQL Server counts the width in bytes of the code page: 王 takes three in the tests' UTF-8.
    const BoundStatement server = SqlServerDialect().insertSendLog(row);
    EXPECT_EQ(server.values.at(2).toString(), QString(100, u'王'));
    EXPECT_EQ(server.values.at(6).toString(), QString(20, u'4'));
    EXPECT_TRUE(server.sql.endsWith("getdate())")) << server.sql.toStdString();
    EXPECT_TRUE(SqlServerDialect().insertSendLog(row, QDateTime::currentDateTime()).sql.endsWith("?,?)"));
}

TEST_F(SqliteTables, RegisterInsertTakesTheReadingDefaults)
{
    EXPECT_EQ(run(dialect.insertRegisterRow({"0012345", "345", "王五", "幸福路1号", true})), 1);
    DataSet& entry = open(dialect.selectRegisterRows("0012345"));
    ASSERT_EQ(entry.recordCount(), 1);
    EXPECT_TRUE(entry.boolean("autobit"));
    EXPECT_FALSE(entry.isNull("zs"));
    EXPECT_EQ(entry.integer("zs"), 0);
    EXPECT_EQ(entry.integer("sl"), 0);
    EXPECT_TRUE(isRecent(entry.dateTime("cbrq"))) << entry.text("cbrq").toStdString();

    EXPECT_EQ(run(dialect.updateReadingDate("0012345", QDate(2024, 2, 29))), 1);
    EXPECT_EQ(column(dialect.selectRegisterRows("0012345"), "cbrq"), QStringList{"2024-02-29 00:00:00"});
    EXPECT_EQ(run(dialect.updateRegisterRows({"0012345", "345", "王五", "新地址", false})), 1);
    EXPECT_EQ(column({dialect.selectManualCandidates(), {}}, "dz"), QStringList{"新地址"});
}

TEST_F(SqliteTables, AutomaticCandidatesAreTheReadingsOfTheWholeDateWindow)
{
    for (const QString& table : billing::createTables({billing::Table::Customers, billing::Table::Readings}))
        run({table, {}});
    run(dialect.insertRegisterRow({"P1", "1", "甲", "a", true}));
    run(dialect.insertRegisterRow({"P2", "2", "乙", "b", false}));
    const QString reading = "insert into sf_yhsf (tzh, zs, sl, cbrq, sf) values (?, ?, ?, ?, ?)";
    run({reading, {"1", 10, 1, "2024-03-01 00:00:00", 5}});          // first moment of the window
    run({reading, {"1", 11, QVariant(), "2024-03-02 23:59:59", 5}}); // last second of the window
    run({reading, {"1", 12, 1, "2024-03-03 00:00:00", 5}});          // the day after the end
    run({reading, {"1", 13, 1, "2024-02-29 23:59:59", 5}});          // before the start
    run({reading, {"1", 14, 1, "2024-03-01 10:00:00", 0}});          // nothing charged
    run({reading, {"2", 15, 1, "2024-03-01 10:00:00", 5}});          // manual customer
    run({"insert into sf_yh (tzh, zs, sl, cbrq, sf) values ('1', 10, 1, '2024-03-01 00:00:00', 1)",
         {}}); // same reading

    DataSet& candidates = open({dialect.selectAutomaticCandidates(QDate(2024, 3, 1), QDate(2024, 3, 2)), {}});
    QStringList readings;
    for (candidates.first(); !candidates.eof(); candidates.next())
        readings << candidates.text("zs") + "/" + candidates.text("sl") + "/" + candidates.text("hm");
    readings.sort();
    EXPECT_EQ(readings, (QStringList{"10/1/甲", "11/0/甲"}));
    EXPECT_EQ(candidates.fieldNames().join(',').toLower(), "stationno,tzh,hm,dz,zs,sl,cbrq");
}

TEST_F(SqliteTables, SendLogListIsTheNewestThousandUnlessFiltered)
{
    const QString row = "insert into qarvo_sendlog (stationNo, sendtime) values (?, ?)";
    run({row, {"A", "2024-03-01 00:00:00"}});
    run({row, {"A", "2024-03-01 23:59:59"}});
    run({row, {"A", "2024-03-02 00:00:00"}});
    run({row, {"B", "2024-03-01 12:00:00"}});
    run({"with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
         "insert into qarvo_sendlog (stationNo, sendtime) select 'C', '2024-01-01 08:00:00' from n",
         {}});

    EXPECT_EQ(open(dialect.selectSendLog({})).recordCount(), 1000);
    EXPECT_EQ(rows.text("sendtime"), "2024-03-02 00:00:00") << "newest first";

    const BoundStatement march1 = dialect.selectSendLog({"A", true, QDate(2024, 3, 1), QDate(2024, 3, 1)});
    EXPECT_EQ(march1.sql, "select * from qarvo_sendlog where stationNo=? and sendtime>=? and sendtime<? "
                          "order by sendtime desc,xh desc");
    EXPECT_EQ(march1.values, (QVariantList{"A", QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
                                           QDateTime(QDate(2024, 3, 2), QTime(0, 0))}));
    EXPECT_EQ(column(march1, "sendtime"), (QStringList{"2024-03-01 23:59:59", "2024-03-01 00:00:00"}));
    EXPECT_EQ(open(dialect.selectSendLog({"C", false, {}, {}})).recordCount(), 1000);
    EXPECT_EQ(open(dialect.selectSendLog({"", true, QDate(2024, 3, 1), QDate(2024, 3, 2)})).recordCount(), 4);
}

TEST_F(SqliteTables, SendLogRowsOfTheSameSecondAreNewestFirstByTheirNumber)
{
    const QString row = "insert into qarvo_sendlog (stationNo, sendtime) values (?, ?)";
    // Written in this order, numbered 1 to 6; 3 to 6 in the same second.
    for (const char* sendTime : {"2024-03-01 08:00:00", "2024-03-01 08:00:01", "2024-03-01 08:00:02",
                                 "2024-03-01 08:00:02", "2024-03-01 08:00:02", "2024-03-01 08:00:02"})
        run({row, {"A", sendTime}});
    const QStringList newestFirst{"6", "5", "4", "3", "2", "1"};
    EXPECT_EQ(column(dialect.selectSendLog({}), "xh"), newestFirst);
    EXPECT_EQ(column(dialect.selectSendLog({"A", false, {}, {}}), "xh"), newestFirst);
    EXPECT_EQ(column(dialect.selectSendLog({"", true, QDate(2024, 3, 1), QDate(2024, 3, 1)}), "xh"), newestFirst);
}

TEST_F(SqliteTables, LoginFindsOnlySuperAccountsByTheExactPassword)
{
    run({billing::createTable(billing::Table::Operators), {}});
    run({"insert into sf_czy values ('张三', 'pw''1', '超级帐户'), ('李四', 'pw2', '普通')", {}});
    EXPECT_EQ(column(dialect.selectSuperAccounts("pw'1"), "czy"), QStringList{"张三"});
    EXPECT_TRUE(column(dialect.selectSuperAccounts("pw2"), "czy").isEmpty());
    EXPECT_TRUE(column(dialect.selectSuperAccounts("pw'1 "), "czy").isEmpty());
}

// Every statement of the send-log list's pages and counts is answered from the program's
// indexes, in their order: SQLite neither reads the table through nor sorts, whatever the
// conditions and wherever the page begins.
TEST_F(SqliteTables, SendLogPagesAndCountsReadTheIndexesInTheirOrder)
{
    DataSet scratch(connection);
    tevrok::ProgramTables::ensureIndexes(scratch, dialect, [](const QString&) {});
    using Position = SqlDialect::SendLogPosition;
    const SqlDialect::SendLogFilter filters[] = {
        {},
        {"0012", false, {}, {}},
        {{}, true, QDate(2024, 3, 1), QDate(2024, 3, 31)},
        {"0012", true, QDate(2024, 3, 1), QDate(2024, 3, 31)},
    };
    const Position positions[] = {
        {false, true, {}, 0},
        {false, false, QStringLiteral("2024-03-05 08:00:00"), 1234},
        {true, true, {}, 0},
        {true, false, {}, 1234},
    };
    for (const auto& filter : filters) {
        for (const Position& from : positions) {
            if (from.undated && filter.byDate)
                continue;
            for (const BoundStatement& statement :
                 {dialect.selectSendLogPage(filter, from, 500), dialect.selectSendLogRowAt(filter, from, 100000),
                  dialect.countSendLogRows(filter, from, 100000)}) {
                SCOPED_TRACE(statement.sql.toStdString());
                DataSet& plan = open({QStringLiteral("explain query plan ") + statement.sql, statement.values});
                QString steps;
                for (plan.first(); !plan.eof(); plan.next())
                    steps += plan.text("detail") + QStringLiteral("\n");
                EXPECT_TRUE(steps.contains(QStringLiteral("INDEX tevrok_sendlog_"))) << steps.toStdString();
                EXPECT_FALSE(steps.contains(QStringLiteral("SCAN qarvo_sendlog"))) << steps.toStdString();
                EXPECT_FALSE(steps.contains(QStringLiteral("TEMP B-TREE"))) << steps.toStdString();
            }
        }
    }
}

TEST(SqlServerDialect, WritesTheStatementsTheUsersServersKnow)
{
    const SqlServerDialect dialect{};
    EXPECT_EQ(dialect.createRegisterTable(), "CREATE TABLE [dbo].[qarvo_yhinfo] (\n"
                                             "\t[stationNo] [varchar] (50) NULL,\n"
                                             "\t[tzh] [varchar] (20) NULL,\n"
                                             "\t[hm] [varchar] (300) NULL,\n"
                                             "\t[dz] [varchar] (300) NULL,\n"
                                             "\t[autobit] [bit] NULL,\n"
                                             "\t[zs] [int] NULL DEFAULT (0),\n"
                                             "\t[sl] [int] NULL DEFAULT (0),\n"
                                             "\t[cbrq] [datetime] NULL DEFAULT (getdate())\n"
                                             ") ON [PRIMARY]");
    EXPECT_TRUE(dialect.createSendLogTable().startsWith("CREATE TABLE [dbo].[qarvo_sendlog] (\n"
                                                        "\t[xh] [int] IDENTITY(1,1) NOT NULL,\n"
                                                        "\t[stationNo] [varchar] (50) NULL,\n"));
    EXPECT_EQ(dialect.selectAutomaticCandidates(QDate(2024, 2, 28), QDate(2024, 2, 29)),
              "select  stationno,a.tzh,b.hm,b.dz,isnull(a.zs,0)zs,isnull(a.sl,0) sl,isnull(a.cbrq,getdate()) cbrq "
              "from sf_yhsf a, qarvo_yhinfo b where a.tzh=b.tzh and sf>0 and autobit=1 and a.cbrq>='20240228' "
              "and a.cbrq<'20240301' union  select  stationno,a.tzh,b.hm,b.dz,isnull(a.zs,0)zs,isnull(a.sl,0) sl,"
              "isnull(a.cbrq,getdate()) cbrq from sf_yh a, qarvo_yhinfo b where a.tzh=b.tzh and sf>0 and autobit=1 "
              "and a.cbrq>='20240228' and a.cbrq<'20240301'");
    EXPECT_EQ(dialect.insertSendLog({}).sql, "insert into qarvo_sendlog "
                                             "(stationNo,tzh,hm,dz,readTime,volume,sl,sendjson,returnjson,sendtime) "
                                             "values (?,?,?,?,?,?,?,?,?,getdate())");
    EXPECT_EQ(dialect.selectSendLog({}).sql, "select top 1000 * from qarvo_sendlog order by sendtime desc,xh desc");
    const TableDefinition& sendLog = TableDefinitions::sendLog();
    ASSERT_EQ(sendLog.indexes.size(), 2);
    EXPECT_EQ(dialect.createIndex(sendLog, sendLog.indexes[0]),
              "CREATE INDEX [tevrok_sendlog_sendtime] ON [dbo].[qarvo_sendlog] ([sendtime], [xh])");
    EXPECT_EQ(
        dialect.createIndex(sendLog, sendLog.indexes[1]),
        "CREATE INDEX [tevrok_sendlog_station_sendtime] ON [dbo].[qarvo_sendlog] ([stationNo], [sendtime], [xh])");
    EXPECT_EQ(dialect.countIndexes("qarvo_sendlog", "tevrok_sendlog_sendtime").sql,
              "select count(*) as n from sys.indexes i join sys.tables t on t.object_id = i.object_id "
              "where t.name = ? and i.name = ?");
    EXPECT_EQ(
        dialect
            .selectSendLogPage({"0012", true, QDate(2024, 3, 1), QDate(2024, 3, 31)},
                               {false, false, QDateTime(QDate(2024, 3, 5), QTime(8, 0)), 1234}, 500)
            .sql,
        "select top 500 * from qarvo_sendlog where stationNo=? and sendtime>=CAST(? AS datetime) and "
        "sendtime<=CAST(? AS datetime) and (sendtime<CAST(? AS datetime) or xh<?) order by sendtime desc,xh desc");
    EXPECT_EQ(dialect.selectSendLogRowAt({}, {true, false, {}, 77}, 100000).sql,
              "select top 1 * from (select top 100000 sendtime,xh from qarvo_sendlog where sendtime is null and xh<? "
              "order by xh desc) as counted order by xh asc");
    EXPECT_EQ(dialect.countSendLogRows({}, {}, 1000).sql,
              "select count(*) as n from (select top 1000 1 as one from qarvo_sendlog where sendtime is not null) "
              "as counted");
    EXPECT_EQ(dialect.countRowsUpTo("qarvo_sendlog", 500000),
              "select count(*) as n from (select top 500000 1 as one from [qarvo_sendlog]) as counted");
    EXPECT_EQ(dialect.updateOneRow("qarvo_yhinfo", {"zs"}, {{"stationNo", false, {}}, {"autobit", true, {}}}),
              "update top (1) [qarvo_yhinfo] set [zs]=? where [stationNo]=? and [autobit] is null");
    EXPECT_EQ(dialect.deleteOneRow("qarvo_yhinfo", {{"stationNo", false, {}}}),
              "delete top (1) from [qarvo_yhinfo] where [stationNo]=?");
}

// The statements that find one row of a table by all of its stored values (the reading
// editor's save, 转“手动”, the register's delete): SQL Server compares a datetime column with the
// bound value made a datetime, since a datetime2 parameter no longer equals a datetime holding
// .003 or .007 of a second; SQLite compares every column with its value as bound.
TEST(SqlDialect, RowLocationComparesDatetimeColumnsAsDatetimeOnSqlServer)
{
    using Type = TableDefinition::Type;
    const QList<SqlDialect::RowCondition> where{{"stationNo", false, Type::Varchar}, {"zs", false, Type::Int},
                                                {"autobit", true, Type::Bit},        {"cbrq", false, Type::DateTime},
                                                {"sendtime", true, Type::DateTime},  {"other", false, std::nullopt}};
    const SqlServerDialect sqlServer{};
    const SqliteDialect sqlite{};
    const struct {
        const char* name;
        QString statement;
        QString expected;
    } cases[] = {
        {"SQL Server update", sqlServer.updateOneRow("qarvo_yhinfo", {"zs", "cbrq"}, where),
         "update top (1) [qarvo_yhinfo] set [zs]=?, [cbrq]=? where [stationNo]=? and [zs]=? and [autobit] is null "
         "and [cbrq]=CAST(? AS datetime) and [sendtime] is null and [other]=?"},
        {"SQL Server delete", sqlServer.deleteOneRow("qarvo_yhinfo", where),
         "delete top (1) from [qarvo_yhinfo] where [stationNo]=? and [zs]=? and [autobit] is null "
         "and [cbrq]=CAST(? AS datetime) and [sendtime] is null and [other]=?"},
        {"SQLite update", sqlite.updateOneRow("qarvo_yhinfo", {"zs"}, where),
         "update \"qarvo_yhinfo\" set \"zs\"=? where rowid = (select rowid from \"qarvo_yhinfo\" where "
         "\"stationNo\"=? and \"zs\"=? and \"autobit\" is null and \"cbrq\"=? and \"sendtime\" is null "
         "and \"other\"=? limit 1)"},
        {"SQLite delete", sqlite.deleteOneRow("qarvo_yhinfo", where),
         "delete from \"qarvo_yhinfo\" where rowid = (select rowid from \"qarvo_yhinfo\" where \"stationNo\"=? "
         "and \"zs\"=? and \"autobit\" is null and \"cbrq\"=? and \"sendtime\" is null and \"other\"=? "
         "limit 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.statement, c.expected) << c.name;
}

TEST(SqlDialect, FollowsTheConnectionsProvider)
{
    EXPECT_NE(dynamic_cast<const SqlServerDialect*>(&SqlDialect::forProvider(Connection::Provider::SqlServer)),
              nullptr);
    EXPECT_NE(dynamic_cast<const SqliteDialect*>(&SqlDialect::forProvider(Connection::Provider::Sqlite)), nullptr);
}
