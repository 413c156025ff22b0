#include "data/SendLogList.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/ProgramTables.h"
#include "data/SendLogPages.h"
#include "data/SqliteDialect.h"
#include "fixtures/DatabaseFile.h"
#include "fixtures/SqliteLockHolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace tevrok {
namespace {

using Filter = SqlDialect::SendLogFilter;

// Handles events until the condition holds or the time is up; whether it holds.
bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A send log of 1,700 rows over 60 seconds of two days, so that sends of one second straddle
// every page's end, 40 of them without a send time, two platform numbers taking turns.
QStringList sendLogRows()
{
    const SqliteDialect sql;
    return {sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable(),
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1700) "
            "insert into qarvo_sendlog (stationNo, tzh, hm, sendjson, sendtime) "
            "select case when i % 3 = 0 then 'A' else 'B' end, i, '用户' || i, '{\"volume\": ' || i || '}', "
            "case when i % 43 = 0 then null "
            "else datetime('2024-03-01 23:59:30', '+' || (i * 7 % 60) || ' seconds') end from n"};
}

class SendLogListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
        DataSet scratch(connection);
        ProgramTables::ensureIndexes(scratch, dialect, [](const QString&) {});
    }

    // The running numbers of the list as the one statement of the whole list orders it.
    QList<qint64> expected(const Filter& filter)
    {
        DataSet all(connection);
        QString where = QStringLiteral("1=1");
        QVariantList values;
        if (!filter.stationNo.isEmpty()) {
            where += QStringLiteral(" and stationNo=?");
            values << filter.stationNo;
        }
        if (filter.byDate) {
            where += QStringLiteral(" and sendtime>=? and sendtime<?");
            values << filter.firstDay.toString(Qt::ISODate) << filter.lastDay.addDays(1).toString(Qt::ISODate);
        }
        all.setStatement({QStringLiteral("select xh from qarvo_sendlog where %1 "
                                         "order by sendtime is null, sendtime desc, xh desc %2")
                              .arg(where, filter.stationNo.isEmpty() && !filter.byDate ? "limit 1000" : ""),
                          values});
        all.open();
        QList<qint64> numbers;
        for (all.first(); !all.eof(); all.next())
            numbers << all.value(QStringLiteral("xh")).toLongLong();
        return numbers;
    }

    QList<qint64> numbersOf(const DataSet& set)
    {
        QList<qint64> numbers;
        for (int row = 0; row < set.recordCount(); ++row)
            numbers << set.valueAt(row, set.fieldIndex(QStringLiteral("xh"))).toLongLong();
        return numbers;
    }

    // Every page the list has, as a view scrolled to the end would ask for them.
    void scrollToTheEnd(SendLogList& reading)
    {
        while (list.hasMoreRows()) {
            const int before = list.recordCount();
            list.fetchMoreRows();
            ASSERT_TRUE(waitFor([&] { return list.recordCount() > before || !reading.busy(); }));
        }
        ASSERT_TRUE(waitFor([&] { return !reading.busy(); }));
    }

    const SqliteDialect dialect;
    DatabaseFile database{sendLogRows()};
    Connection connection;
    DataSet list{connection};
};

// Page after page, the list holds the rows of the one statement in its order, sends of one
// second by their number and the rows without a send time last, and the footer's count is
// its length: all conditions, a platform number, a date range, and a range that finds nothing.
TEST_F(SendLogListTest, PagesMakeTheWholeListInItsOrderAndItsCountFollows)
{
    const struct {
        const char* name;
        Filter filter;
    } cases[] = {
        {"newest 1000", {}},
        {"platform number", {QStringLiteral("B"), false, {}, {}}},
        {"date range", {{}, true, QDate(2024, 3, 2), QDate(2024, 3, 2)}},
        {"number and range", {QStringLiteral("A"), true, QDate(2024, 3, 1), QDate(2024, 3, 2)}},
        {"reversed range", {{}, true, QDate(2024, 3, 2), QDate(2024, 3, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendLogList reading(connection, list);
        QSignalSpy counted(&reading, &SendLogList::counted);
        reading.refresh(c.filter);
        EXPECT_FALSE(list.isOpen()) << "opened before the first rows came";
        ASSERT_TRUE(waitFor([&] { return list.isOpen(); }));
        EXPECT_LE(list.recordCount(), SendLogList::pageRows);
        scrollToTheEnd(reading);
        const QList<qint64> whole = expected(c.filter);
        EXPECT_EQ(numbersOf(list), whole);
        ASSERT_EQ(counted.count(), 1);
        EXPECT_EQ(counted.first().first().toInt(), whole.size());
        EXPECT_EQ(reading.rowCount(), whole.size());
    }
}

// A count of more rows than one step counts goes step by step to the exact number, across the
// rows without a send time.
TEST(SendLogListCount, ACountOfManyStepsIsExact)
{
    const SqliteDialect sql;
    const int rows = 2 * SendLogPages::countStep + 1234;
    DatabaseFile database(
        {sql.createSendLogTable(),
         QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into qarvo_sendlog (stationNo, sendtime) select 'B', "
                        "case when i % 1000 = 0 then null "
                        "else datetime('2024-03-01', '+' || (i / 3) || ' seconds') end from n")
             .arg(rows)});
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
    DataSet query(connection);
    ProgramTables::ensureIndexes(query, sql, [](const QString&) {});
    const struct {
        Filter filter;
        std::optional<int> cap;
        int expected;
    } cases[] = {
        {{QStringLiteral("B"), false, {}, {}}, std::nullopt, rows},
        {{{}, true, QDate(2024, 3, 1), QDate(2024, 12, 31)}, std::nullopt, rows - rows / 1000},
        {{}, 1000, 1000},
        {{}, SendLogPages::countStep + 5, SendLogPages::countStep + 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendLogPages::count(query, sql, c.filter, c.cap), c.expected);
    }
    int calls = 0;
    EXPECT_EQ(SendLogPages::count(query, sql, {QStringLiteral("B"), false, {}, {}}, std::nullopt,
                                  [&] { return ++calls > 1; }),
              std::nullopt)
        << "a cancel stops the count between its steps";
}

// A model over the list asks for the next page as its view reaches the end, and shows it as
// appended rows.
TEST_F(SendLogListTest, AModelFetchesTheNextPageAndSeesItAppended)
{
    SendLogList reading(connection, list);
    DataSetModel model(list);
    reading.refresh({QStringLiteral("B"), false, {}, {}});
    ASSERT_TRUE(waitFor([&] { return list.isOpen() && !reading.busy(); }));
    ASSERT_TRUE(model.canFetchMore({}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.fetchMore({});
    ASSERT_TRUE(waitFor([&] { return inserted.count() == 1; }));
    EXPECT_EQ(inserted.first().at(1).toInt(), SendLogList::pageRows);
    EXPECT_EQ(model.rowCount(), list.recordCount());
    EXPECT_GT(model.rowCount(), SendLogList::pageRows);
}

// A reload at a remembered row reads the pages up to it and makes it current; a new list that
// is shorter keeps its first row current.
TEST_F(SendLogListTest, AReloadReadsUpToTheRememberedRow)
{
    for (const auto& [remembered, current] : {std::pair{800, 800}, std::pair{1200, 1}}) {
        SendLogList reading(connection, list);
        reading.refresh({QStringLiteral("B"), false, {}, {}}, remembered);
        ASSERT_TRUE(waitFor([&] { return list.isOpen() && !reading.busy(); }));
        EXPECT_EQ(list.recNo(), current);
        EXPECT_EQ(numbersOf(list).value(current - 1), expected({QStringLiteral("B"), false, {}, {}})[current - 1]);
        reading.refresh({}, remembered);
        ASSERT_TRUE(waitFor([&] { return list.isOpen() && !reading.busy(); }));
        EXPECT_EQ(list.recordCount(), SendLogList::recentRows);
        EXPECT_EQ(list.recNo(), remembered <= SendLogList::recentRows ? remembered : 1);
    }
}

// Another program holds the database: a cancelled reload answers nothing later and leaves the
// list closed, and the next reload reads as usual once the database is free.
TEST_F(SendLogListTest, ACancelledReloadAnswersNothingAndTheNextOneReads)
{
    SendLogList reading(connection, list);
    QSignalSpy busy(&reading, &SendLogList::busyChanged);
    QSignalSpy failed(&reading, &SendLogList::failed);
    QSignalSpy counted(&reading, &SendLogList::counted);
    SqliteLockHolder holder(database.path(), std::chrono::seconds(60));
    reading.refresh({{}, true, QDate(2024, 3, 1), QDate(2024, 3, 2)});
    EXPECT_TRUE(reading.busy());
    // The window's thread goes on while the reader waits for the lock.
    QCoreApplication::processEvents();
    reading.cancel();
    EXPECT_FALSE(reading.busy());
    holder.release();
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(list.isOpen());
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(counted.count(), 0);
    ASSERT_EQ(busy.count(), 2);
    EXPECT_EQ(busy[0].first().toBool(), true);
    EXPECT_EQ(busy[1].first().toBool(), false);

    reading.refresh({{}, true, QDate(2024, 3, 1), QDate(2024, 3, 2)});
    ASSERT_TRUE(waitFor([&] { return list.isOpen() && !reading.busy(); }));
    EXPECT_EQ(numbersOf(list),
              expected({{}, true, QDate(2024, 3, 1), QDate(2024, 3, 2)}).mid(0, SendLogList::pageRows));
}

// A cancel while pages come keeps the rows read so far; the count is then theirs, and no
// further page is fetched.
TEST_F(SendLogListTest, ACancelWhileReadingKeepsTheRowsReadSoFar)
{
    SendLogList reading(connection, list);
    reading.refresh({QStringLiteral("B"), false, {}, {}}, 1100);
    ASSERT_TRUE(waitFor([&] { return list.isOpen(); }));
    reading.cancel();
    const int kept = list.recordCount();
    EXPECT_GE(kept, SendLogList::pageRows);
    EXPECT_LT(kept, 1100);
    EXPECT_EQ(reading.rowCount(), kept);
    EXPECT_FALSE(list.hasMoreRows());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(list.recordCount(), kept);
    EXPECT_EQ(numbersOf(list), expected({QStringLiteral("B"), false, {}, {}}).mid(0, kept));
}

// The upload records a send while the operator scrolls: no read is open between pages, so the
// insert on the program's connection goes through at once, and the pages that follow neither
// repeat nor skip a row (the new row is the newest, above them).
TEST_F(SendLogListTest, AnInsertWhileTheOperatorScrollsGoesThroughAtOnce)
{
    connection.setBusyTimeoutMs(200);
    SendLogList reading(connection, list);
    reading.refresh({QStringLiteral("B"), false, {}, {}});
    ASSERT_TRUE(waitFor([&] { return list.isOpen() && !reading.busy(); }));
    const QList<qint64> before = expected({QStringLiteral("B"), false, {}, {}});
    DataSet insert(connection);
    SqlDialect::SendLogRow row;
    row.stationNo = QStringLiteral("B");
    for (int i = 0; list.hasMoreRows(); ++i) {
        insert.setStatement(dialect.insertSendLog(row));
        ASSERT_EQ(insert.execute(), 1);
        const int shown = list.recordCount();
        list.fetchMoreRows();
        ASSERT_TRUE(waitFor([&] { return list.recordCount() > shown || !reading.busy(); }));
    }
    EXPECT_EQ(numbersOf(list), before);
}

// A statement the database refuses (here a send log that is not there) is reported with the
// server's message, and the list stays closed.
TEST_F(SendLogListTest, AFailedReadingIsReportedAndTheListStaysClosed)
{
    DatabaseFile empty({"create table other (x int)"});
    Connection other;
    other.setTarget({Connection::Provider::Sqlite, empty.path(), {}});
    DataSet set(other);
    SendLogList reading(other, set);
    QSignalSpy failed(&reading, &SendLogList::failed);
    reading.refresh({});
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("qarvo_sendlog")))
        << failed.first().first().toString().toStdString();
    EXPECT_FALSE(set.isOpen());
    EXPECT_FALSE(reading.busy());
}

} // namespace
} // namespace tevrok
