#include "fixtures/DatabaseFile.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqliteDialect.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using tevrok::BoundStatement;
using tevrok::Connection;
using tevrok::DataSet;
using tevrok::SqliteDialect;

namespace {

// The same data set code over Qt's SQLite driver and over ODBC (the path to SQL Server),
// with the SQLite statement texts on both.
struct Backend {
    const char* name;
    Connection::Provider provider;
};

void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.name;
}

const SqliteDialect dialect;

class DataSetOnBackend : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        connection.setTarget(
            {GetParam().provider,
             GetParam().provider == Connection::Provider::Sqlite ? file.path() : file.odbcConnectionString(),
             {}});
        dataSet = std::make_unique<DataSet>(connection, dialect);
        dataSet->setObjectName("registerList");
        dataSet->setUpdateTable("qarvo_yhinfo");
    }

    int execute(const QString& sql, const QVariantList& values = {})
    {
        DataSet scratch(connection, dialect);
        scratch.setStatement({sql, values});
        return scratch.execute();
    }

    void insertRegisterRow(const QVariantList& values)
    {
        execute("insert into qarvo_yhinfo (stationNo,tzh,hm,dz,autobit,zs,sl) values (?,?,?,?,?,?,?)", values);
    }

    int count(const QString& where, const QVariantList& values = {})
    {
        DataSet scratch(connection, dialect);
        scratch.setStatement({"select count(*) n from qarvo_yhinfo where " + where, values});
        scratch.open();
        return scratch.integer("n");
    }

    void openRegister()
    {
        dataSet->setSql("select * from qarvo_yhinfo order by stationNo");
        dataSet->open();
    }

    DatabaseFile file{{dialect.createRegisterTable()}};
    Connection connection;
    std::unique_ptr<DataSet> dataSet;
};

std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace

TEST_P(DataSetOnBackend, NavigatesWithOneBasedRecordNumbers)
{
    for (int rows : {0, 1, 3}) {
        SCOPED_TRACE(rows);
        execute("delete from qarvo_yhinfo");
        for (int i = 1; i <= rows; ++i)
            insertRegisterRow({QString("S%1").arg(i), "t", "h", "d", 1, i, 0});
        openRegister();

        EXPECT_EQ(dataSet->recordCount(), rows);
        EXPECT_EQ(dataSet->recNo(), rows ? 1 : 0);
        EXPECT_TRUE(dataSet->bof());
        EXPECT_EQ(dataSet->eof(), rows == 0);

        QList<int> visited;
        for (dataSet->first(); !dataSet->eof(); dataSet->next())
            visited << dataSet->integer("zs");
        QList<int> expected;
        for (int i = 1; i <= rows; ++i)
            expected << i;
        EXPECT_EQ(visited, expected);
        // Running past the end keeps the last row current.
        EXPECT_EQ(dataSet->recNo(), rows);

        dataSet->prior();
        EXPECT_EQ(dataSet->eof(), rows == 0);
        EXPECT_EQ(dataSet->recNo(), rows > 1 ? rows - 1 : rows);
        for (dataSet->last(); !dataSet->bof(); dataSet->prior()) {
        }
        EXPECT_EQ(dataSet->recNo(), rows ? 1 : 0);

        if (rows > 0) {
            dataSet->moveTo(rows);
            EXPECT_EQ(dataSet->text("stationNo"), QString("S%1").arg(rows));
        } else {
            // An open, empty data set has fields, all NULL.
            EXPECT_EQ(dataSet->text("stationNo"), "");
            EXPECT_TRUE(dataSet->isNull("zs"));
        }
        EXPECT_THROW(dataSet->moveTo(rows + 1), std::runtime_error);
        EXPECT_THROW(dataSet->moveTo(0), std::runtime_error);
    }
}

// What a follower of the signals (the navigator) reads when a move is announced: the row and
// both ends as they are after the move.
TEST_P(DataSetOnBackend, MovesAnnounceThePositionWithItsEnds)
{
    for (int i = 1; i <= 3; ++i)
        insertRegisterRow({QString("S%1").arg(i), "t", "h", "d", 1, i, 0});
    openRegister();
    QStringList heard;
    const auto hear = [&](const char* signal) {
        heard << QString("%1 %2%3%4")
                     .arg(signal)
                     .arg(dataSet->recNo())
                     .arg(dataSet->bof() ? " bof" : "")
                     .arg(dataSet->eof() ? " eof" : "");
    };
    QObject::connect(dataSet.get(), &DataSet::currentRowChanged, [&] { hear("row"); });
    QObject::connect(dataSet.get(), &DataSet::endsChanged, [&] { hear("ends"); });

    const struct {
        const char* move;
        std::function<void()> act;
        QStringList heard;
    } moves[] = {
        {"moveTo 3", [&] { dataSet->moveTo(3); }, {"row 3"}},
        {"next on the last row", [&] { dataSet->next(); }, {"ends 3 eof"}},
        {"next past the end", [&] { dataSet->next(); }, {}},
        {"prior", [&] { dataSet->prior(); }, {"row 2"}},
        {"first", [&] { dataSet->first(); }, {"row 1 bof"}},
        {"prior before the start", [&] { dataSet->prior(); }, {}},
        {"moveTo the current row", [&] { dataSet->moveTo(1); }, {"ends 1"}},
        {"prior on the first row", [&] { dataSet->prior(); }, {"ends 1 bof"}},
        {"last", [&] { dataSet->last(); }, {"row 3 eof"}},
        {"last again", [&] { dataSet->last(); }, {}},
        {"moveTo 2", [&] { dataSet->moveTo(2); }, {"row 2"}},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        heard.clear();
        m.act();
        EXPECT_EQ(heard, m.heard);
    }
}

TEST_P(DataSetOnBackend, ClosedDataSetHasNoFieldsAndCannotMove)
{
    openRegister();
    dataSet->close();
    EXPECT_EQ(dataSet->recordCount(), 0);
    EXPECT_TRUE(dataSet->eof());
    EXPECT_EQ(messageOf([&] { dataSet->text("tzh"); }), "registerList: Field 'tzh' not found");
    EXPECT_THROW(dataSet->next(), std::runtime_error);
}

TEST_P(DataSetOnBackend, NullIsDistinctFromEmptyTextAndZero)
{
    insertRegisterRow({"S1", QVariant(), QString(), "", QVariant(), 0, QVariant()});
    openRegister();
    ASSERT_EQ(dataSet->recordCount(), 1);
    EXPECT_TRUE(dataSet->isNull("TZH")) << "names are found ignoring case";
    EXPECT_EQ(dataSet->text("tzh"), "");
    EXPECT_FALSE(dataSet->isNull("hm")) << "a null QString is bound as the empty text";
    EXPECT_FALSE(dataSet->isNull("dz"));
    EXPECT_EQ(dataSet->text("dz"), "");
    EXPECT_FALSE(dataSet->isNull("zs"));
    EXPECT_EQ(dataSet->integer("zs"), 0);
    EXPECT_TRUE(dataSet->isNull("sl"));
    EXPECT_EQ(dataSet->integer("sl"), 0);
    EXPECT_TRUE(dataSet->isNull("autobit"));
    EXPECT_FALSE(dataSet->boolean("autobit"));
    EXPECT_EQ(count("tzh is null and hm = '' and dz = '' and zs = 0 and sl is null"), 1);
}

TEST_P(DataSetOnBackend, BoundValuesAreStoredExactly)
{
    const QStringList texts = {"O'Brien",      "say \"hi\"", "x -- y", "1; delete from qarvo_yhinfo",
                               "甲水务'); --", "?",          ":name"};
    for (int i = 0; i < texts.size(); ++i)
        insertRegisterRow({QString("S%1").arg(i), QString::number(i), texts[i], texts[i], 0, i, 0});

    dataSet->setSql("select hm from qarvo_yhinfo where hm = :hm and dz = :dz");
    for (const QString& text : texts) {
        dataSet->setSql(dataSet->sql());
        dataSet->bindValue(":hm", text);
        dataSet->bindValue(":dz", text);
        dataSet->open();
        ASSERT_EQ(dataSet->recordCount(), 1) << text.toStdString();
        EXPECT_EQ(dataSet->text("hm"), text);
    }
    EXPECT_EQ(count("1=1"), texts.size());
}

TEST_P(DataSetOnBackend, ExecuteReturnsRowsAffected)
{
    EXPECT_EQ(execute("insert into qarvo_yhinfo (stationNo, zs) values (?, ?)", {"A", 1}), 1);
    execute("insert into qarvo_yhinfo (stationNo, zs) values (?, ?)", {"A", 2});
    execute("insert into qarvo_yhinfo (stationNo, zs) values (?, ?)", {"B", 3});
    EXPECT_EQ(execute("update qarvo_yhinfo set hm = ? where stationNo = ?", {"x", "A"}), 2);
    EXPECT_EQ(execute("update qarvo_yhinfo set hm = ? where stationNo = ?", {"x", "C"}), 0);
    dataSet->setSql("delete from qarvo_yhinfo");
    EXPECT_EQ(dataSet->execute(), 3);
}

TEST_P(DataSetOnBackend, EditAndPostChangeExactlyOneOfTwoIdenticalRows)
{
    insertRegisterRow({"S1", "345", "王五", "幸福路1号", 1, 10, 2});
    insertRegisterRow({"S1", "345", "王五", "幸福路1号", 1, 10, 2});
    insertRegisterRow({"S2", "346", "赵六", QVariant(), QVariant(), 5, 1});
    openRegister();
    QSignalSpy changed(dataSet.get(), &DataSet::rowChanged);

    dataSet->edit();
    dataSet->setValue("zs", "11");
    dataSet->setValue("autobit", false);
    EXPECT_EQ(dataSet->integer("zs"), 11) << "the edited row shows the new value before posting";
    dataSet->post();

    EXPECT_EQ(count("zs = 11 and autobit = 0"), 1);
    EXPECT_EQ(count("zs = 10 and autobit = 1"), 1);
    EXPECT_EQ(dataSet->state(), DataSet::State::Browse);
    EXPECT_EQ(dataSet->integer("zs"), 11);
    EXPECT_FALSE(dataSet->boolean("autobit"));
    EXPECT_GE(changed.count(), 1);

    // The posted row is found again by its new values.
    dataSet->edit();
    dataSet->setValue("sl", 9);
    dataSet->post();
    EXPECT_EQ(count("zs = 11 and sl = 9"), 1);

    // A row with NULLs is located with IS NULL.
    dataSet->last();
    dataSet->edit();
    dataSet->setValue("hm", "改名");
    dataSet->post();
    EXPECT_EQ(count("hm = ? and dz is null and autobit is null", {"改名"}), 1);
}

TEST_P(DataSetOnBackend, CancelDiscardsAndMovingPostsPendingEdits)
{
    insertRegisterRow({"S1", "1", "a", "b", 0, 1, 0});
    insertRegisterRow({"S2", "2", "c", "d", 0, 2, 0});
    openRegister();

    dataSet->edit();
    dataSet->setValue("zs", 100);
    dataSet->cancel();
    EXPECT_EQ(dataSet->integer("zs"), 1);
    EXPECT_EQ(count("zs = 100"), 0);

    dataSet->edit();
    dataSet->setValue("zs", 100);
    dataSet->next();
    EXPECT_EQ(count("stationNo = 'S1' and zs = 100"), 1);
    EXPECT_EQ(dataSet->recNo(), 2);

    // An edit without changes is simply left.
    dataSet->edit();
    dataSet->prior();
    EXPECT_EQ(dataSet->state(), DataSet::State::Browse);

    dataSet->edit();
    EXPECT_EQ(messageOf([&] { dataSet->setValue("zs", "12a"); }), "'12a' is not a valid integer value");
    dataSet->setValue("zs", "");
    EXPECT_TRUE(dataSet->isNull("zs")) << "an empty text clears a number";
}

TEST_P(DataSetOnBackend, RemoveDeletesExactlyOneRowAndKeepsASensiblePosition)
{
    insertRegisterRow({"S1", "1", "a", "b", 0, 1, 0});
    insertRegisterRow({"S2", "2", "c", "d", 0, 2, 0});
    insertRegisterRow({"S2", "2", "c", "d", 0, 2, 0});
    insertRegisterRow({"S3", "3", "e", QVariant(), 0, 3, 0});
    openRegister();
    QSignalSpy removed(dataSet.get(), &DataSet::rowRemoved);

    dataSet->moveTo(2);
    dataSet->remove();
    EXPECT_EQ(count("stationNo = 'S2'"), 1);
    EXPECT_EQ(dataSet->recordCount(), 3);
    EXPECT_EQ(dataSet->recNo(), 2) << "the next row becomes current";
    EXPECT_EQ(dataSet->text("stationNo"), "S2");
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);

    dataSet->last();
    dataSet->remove();
    EXPECT_EQ(count("stationNo = 'S3'"), 0);
    EXPECT_EQ(dataSet->recNo(), 2) << "removing the last row makes the new last current";
    EXPECT_EQ(dataSet->text("stationNo"), "S2");

    dataSet->remove();
    dataSet->remove();
    EXPECT_EQ(count("1=1"), 0);
    EXPECT_EQ(dataSet->recNo(), 0);
    EXPECT_TRUE(dataSet->eof());
    EXPECT_THROW(dataSet->remove(), std::runtime_error);
}

TEST_P(DataSetOnBackend, RowThatVanishedCannotBePostedOrRemoved)
{
    insertRegisterRow({"S1", "1", "a", "b", 0, 1, 0});
    openRegister();
    execute("update qarvo_yhinfo set hm = ?", {"changed elsewhere"});

    dataSet->edit();
    dataSet->setValue("zs", 5);
    EXPECT_EQ(messageOf([&] { dataSet->post(); }),
              "Row cannot be located for updating. Some values may have been changed since it was last read.");
    EXPECT_EQ(dataSet->state(), DataSet::State::Edit) << "a failed post keeps the edit";
    dataSet->cancel();
    EXPECT_THROW(dataSet->remove(), std::runtime_error);
    EXPECT_EQ(count("1=1"), 1);
}

namespace {

// The SQLite statements, with the conditions of every row location the data set asks for kept.
class RecordingDialect : public SqliteDialect {
public:
    QString updateOneRow(const QString& table, const QStringList& setColumns,
                         const QList<RowCondition>& where) const override
    {
        located.append(where);
        return SqliteDialect::updateOneRow(table, setColumns, where);
    }
    QString deleteOneRow(const QString& table, const QList<RowCondition>& where) const override
    {
        located.append(where);
        return SqliteDialect::deleteOneRow(table, where);
    }

    mutable QList<QList<RowCondition>> located;
};

} // namespace

// SQL Server needs a column's type to compare a datetime as one (see the dialect's tests): the
// program's own tables give every column its type, another table's columns have none.
TEST_P(DataSetOnBackend, RowLocationCarriesTheTypesOfTheProgramsTables)
{
    using Type = tevrok::TableDefinition::Type;
    insertRegisterRow({"S1", "1", "a", QVariant(), 1, 1, 0});
    execute("create table other (cbrq datetime, n int)");
    execute("insert into other values ('2024-03-01 08:30:15', 1)");
    const RecordingDialect recording;

    DataSet location(connection, recording);
    location.setUpdateTable("QARVO_YHINFO");
    location.setSql("select stationNo,dz,autobit,cbrq,tzh from qarvo_yhinfo");
    location.open();
    location.edit();
    location.setValue("autobit", false);
    location.post();
    location.remove();

    DataSet other(connection, recording);
    other.setUpdateTable("other");
    other.setSql("select * from other");
    other.open();
    other.remove();

    ASSERT_EQ(recording.located.size(), 3);
    const auto described = [](const QList<tevrok::SqlDialect::RowCondition>& where) {
        QStringList texts;
        for (const auto& condition : where) {
            QString type = "untyped";
            if (condition.type == Type::Varchar)
                type = "varchar";
            else if (condition.type == Type::Bit)
                type = "bit";
            else if (condition.type == Type::DateTime)
                type = "datetime";
            else if (condition.type)
                type = "other";
            texts << condition.column + (condition.isNull ? " is null, " : " = ?, ") + type;
        }
        return texts;
    };
    const QStringList registerRow{"stationNo = ?, varchar", "dz is null, varchar", "autobit = ?, bit",
                                  "cbrq = ?, datetime", "tzh = ?, varchar"};
    EXPECT_EQ(described(recording.located[0]), registerRow) << "post";
    EXPECT_EQ(described(recording.located[1]), registerRow) << "remove";
    EXPECT_EQ(described(recording.located[2]), (QStringList{"cbrq = ?, untyped", "n = ?, untyped"}))
        << "a table of another's making";
    EXPECT_EQ(count("1=1"), 0);
}

// A billing system's decimal reading, 7.50 in a decimal(10,2) on SQL Server. The fixture's column
// "numeric text" stands in for it: the ODBC driver reports it as numeric, and SQLite keeps the
// text as written, as SQL Server keeps a decimal's scale. Through ODBC (the road to SQL Server)
// the high precision gives the driver's text with every digit; the low precision a double that
// has lost the trailing zero. A real is a binary double in SQLite and reads the same either way.
TEST_P(DataSetOnBackend, HighPrecisionKeepsTheDigitsOfADecimalNumber)
{
    const bool odbc = GetParam().provider == Connection::Provider::SqlServer;
    execute("create table readings (decimal_reading numeric text, real_reading real, whole int)");
    execute("insert into readings values ('7.50', 7.5, 356)");
    const struct {
        bool high;
        const char* decimal;
    } cases[] = {
        {false, odbc ? "7.5" : "7.50"},
        {true, "7.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high ? "high precision" : "low precision");
        DataSet readings(connection, dialect);
        readings.setHighPrecision(c.high);
        readings.setSql("select decimal_reading, real_reading, whole from readings");
        readings.open();
        EXPECT_EQ(readings.text("decimal_reading"), c.decimal);
        EXPECT_EQ(readings.text("real_reading"), "7.5");
        EXPECT_EQ(readings.text("whole"), "356");
    }
}

TEST_P(DataSetOnBackend, ErrorsCarryTheDriversMessage)
{
    dataSet->setSql("select * from no_such_table");
    EXPECT_NE(messageOf([&] { dataSet->open(); }).find("no such table: no_such_table"), std::string::npos);
    EXPECT_FALSE(dataSet->isOpen());

    const std::string refused = messageOf([&] { insertRegisterRow({QString(51, 'x'), "1", "a", "b", 0, 1, 0}); });
    EXPECT_NE(refused.find("CHECK constraint failed"), std::string::npos) << refused;

    dataSet->setSql("update qarvo_yhinfo set zs = 1");
    EXPECT_NE(messageOf([&] { dataSet->open(); }).find("does not return a result set"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DataSetOnBackend,
                         ::testing::Values(Backend{"QSQLITE", Connection::Provider::Sqlite},
                                           Backend{"QODBC", Connection::Provider::SqlServer}),
                         [](const auto& info) { return std::string(info.param.name); });
