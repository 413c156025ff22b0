#include "fixtures/DatabaseFile.h"

#include "data/Connection.h"
#include "data/SqliteRows.h"
#include "qtcompat/SqlFieldType.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <stdexcept>

#ifdef TEVROK_SQLITE_ROWS
#include <sqlite3.h>
#endif

using tevrok::Connection;
using tevrok::SqliteRows;

namespace {

// Every storage class in columns of every declared type the driver names, values that the
// columns' affinity converts, and a row of NULLs.
const QStringList tables = {
    QStringLiteral("create table t (i integer, n int, r real, d double, num numeric(10,2), s text, v varchar(20), "
                   "b blob, f boolean, u)"),
    "insert into t values (1, -2, 1.5, 2.25, 3.5, 'abc', '水表 12号', x'00ff41', 1, 'x')",
    "insert into t values (null, null, null, null, null, null, null, null, null, null)",
    "insert into t values (9223372036854775807, -9223372036854775808, 3, '4.5', '12.50', 5, '', x'', 0, 2.5)",
    QString::fromUtf8("insert into t values ('abc', 'x1', 'not a number', 7, 'text', '\xF0\x9F\x98\x80 café', 'é', "
                      "'text in blob', 'yes', x'01')"),
};

class SqliteRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SqliteRows::available())
            GTEST_SKIP() << "this build reads SQLite through Qt's driver only";
        connection.setTarget({Connection::Provider::Sqlite, file.path(), {}});
        connection.open();
    }

    DatabaseFile file{tables};
    Connection connection;
};

// The driver's field names, types and values for the same statement, cell by cell.
void expectAsTheDriverReads(Connection& connection, const QString& sql)
{
    SCOPED_TRACE(sql.toStdString());
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    QList<QVariantList> driverRows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        driverRows.append(row);
    }
    const QSqlRecord record = query.record();
    query.finish();

    const auto result = SqliteRows::read(connection.database(), sql);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->select);
    ASSERT_EQ(result->names.size(), record.count());
    for (int i = 0; i < record.count(); ++i) {
        EXPECT_EQ(result->names[i], record.fieldName(i)) << "field " << i;
        EXPECT_EQ(result->types[i], tevrok::typeOf(record.field(i))) << "field " << record.fieldName(i).toStdString();
    }
    ASSERT_EQ(result->rows.size(), driverRows.size());
    for (int row = 0; row < driverRows.size(); ++row) {
        for (int column = 0; column < record.count(); ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", field " << record.fieldName(column).toStdString());
            const QVariant expected = driverRows[row][column];
            const QVariant got = result->rows.value(row, column);
            EXPECT_EQ(got.userType(), expected.userType());
            EXPECT_EQ(got.isNull(), expected.isNull());
            if (expected.userType() == QMetaType::QString) {
                EXPECT_EQ(got.toString().isNull(), expected.toString().isNull());
            }
            EXPECT_EQ(got, expected);
        }
    }
}

TEST_F(SqliteRowsTest, GivesTheDriversFieldsTypesAndValues)
{
    const char* const statements[] = {
        "select * from t",
        "select t.s, s as \"quoted\"\"name\", i+0.5, i*2, 'text', null, ifnull(i,0) zs from t",
        // The first row decides an expression's type; without a row it has none.
        "select ifnull(r, 'none'), i+0.5 from t where rowid > 1",
        "select i, i+1, s || 'x' from t where 0",
        "select s, i from t where i = 1 union select v, n from t where n is null",
        "select count(*), max(s), group_concat(v) from t",
    };
    for (const char* sql : statements)
        expectAsTheDriverReads(connection, sql);
}

TEST_F(SqliteRowsTest, AStatementWithoutRowsRunsAndSaysSo)
{
    const auto result = SqliteRows::read(connection.database(), "insert into t (i) values (77)");
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->select);
    QSqlQuery query(connection.database());
    ASSERT_TRUE(query.exec("select count(*) from t where i = 77") && query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
}

TEST_F(SqliteRowsTest, FailuresCarrySqlitesMessage)
{
    const struct {
        const char* sql;
        const char* message;
    } failures[] = {
        {"select nosuch from t", "no such column: nosuch"},
        {"select * from missing", "no such table: missing"},
        // Fails while the rows are read, after the first.
        {"select abs(n) from t", "integer overflow"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.sql);
        try {
            SqliteRows::read(connection.database(), failure.sql);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), failure.message);
        }
    }
}

TEST_F(SqliteRowsTest, LeavesToTheDriverWhatItDoesNotTake)
{
    const char* const statements[] = {"select 1; select 2", "  ", "select ?", "select s from t where i = :i"};
    for (const char* sql : statements)
        EXPECT_FALSE(SqliteRows::read(connection.database(), sql).has_value()) << sql;
    QSqlDatabase other = QSqlDatabase::addDatabase("QODBC", "sqlite-rows-odbc");
    EXPECT_FALSE(SqliteRows::read(other, "select 1").has_value());
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("sqlite-rows-odbc");
}

#ifdef TEVROK_SQLITE_ROWS

sqlite3* handleOf(const QSqlDatabase& database)
{
    return *static_cast<sqlite3* const*>(database.driver()->handle().constData());
}

// Rows enough that SQLite's working tables outgrow its room and spill: the union's table and the
// automatic index of the join each take more than the room SQLite has while it reads.
TEST_F(SqliteRowsTest, AResultWhoseWorkingTablesSpillReadsAsTheDriverReads)
{
    QSqlQuery query(connection.database());
    ASSERT_TRUE(query.exec("create table big (k integer, s text)"));
    ASSERT_TRUE(query.exec("with recursive n(k) as (select 1 union all select k + 1 from n where k < 40000) "
                           "insert into big select k, printf('用户%06d 幸福路%d号 %s', k, k % 900, "
                           "hex(randomblob(12))) from n"));
    expectAsTheDriverReads(connection,
                           "select a.k, a.s, b.s || 'x' from big a, big b where a.k = b.k and a.k % 3 = 0 union "
                           "select b.k, b.s, a.s from big a, big b where a.k = b.k and a.k % 2 = 0");
}

// SQLite's soft heap limit is the process's: drawn in while a statement is read and put back
// however the read ends, never loosened where it is already tighter. A function of the
// statement's own sees the limit in force while its rows are read.
sqlite3_int64 limitWhileRead = -1;

void recordLimit(sqlite3_context* context, int, sqlite3_value**)
{
    limitWhileRead = sqlite3_soft_heap_limit64(-1);
    sqlite3_result_int(context, 1);
}

TEST_F(SqliteRowsTest, HoldsSqlitesMemoryInOnlyWhileItReads)
{
    ASSERT_EQ(sqlite3_create_function(handleOf(connection.database()), "limit_now", 0, SQLITE_UTF8, nullptr,
                                      recordLimit, nullptr, nullptr),
              SQLITE_OK);
    const sqlite3_int64 before = sqlite3_soft_heap_limit64(-1);
    const struct {
        sqlite3_int64 limit;
        bool tighter; // kept as it is while the rows are read
    } limits[] = {{0, false}, {sqlite3_int64(1) << 30, false}, {64 * 1024, true}};
    const struct {
        const char* sql;
        bool fails;
    } statements[] = {
        {"select limit_now(), s from t", false},
        // Fails after the first row.
        {"select limit_now(), abs(n) from t", true},
    };
    for (const auto& limit : limits) {
        for (const auto& statement : statements) {
            SCOPED_TRACE(testing::Message() << "limit " << limit.limit << ", " << statement.sql);
            sqlite3_soft_heap_limit64(limit.limit);
            limitWhileRead = -1;
            try {
                const auto result = SqliteRows::read(connection.database(), statement.sql);
                EXPECT_FALSE(statement.fails);
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(result->rows.size(), 4);
            } catch (const std::runtime_error& error) {
                EXPECT_TRUE(statement.fails) << error.what();
            }
            if (limit.tighter) {
                EXPECT_EQ(limitWhileRead, limit.limit);
            } else {
                EXPECT_GT(limitWhileRead, 0);
                if (limit.limit > 0) {
                    EXPECT_LT(limitWhileRead, limit.limit);
                }
            }
            EXPECT_EQ(sqlite3_soft_heap_limit64(-1), limit.limit);
        }
    }
    sqlite3_soft_heap_limit64(before);
}

#endif

} // namespace
