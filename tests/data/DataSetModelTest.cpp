#include "fixtures/DatabaseFile.h"
#include "qtcompat/ValueType.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tevrok::Connection;
using tevrok::DataSet;
using tevrok::DataSetModel;

namespace {

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.setTarget({Connection::Provider::Sqlite, file.path(), {}});
        dataSet.setUpdateTable("qarvo_yhinfo");
    }

    void openRegister()
    {
        dataSet.setSql("select stationNo, hm, zs, cbrq from qarvo_yhinfo order by stationNo");
        dataSet.open();
    }

    QString display(int row, int column) const { return model.data(model.index(row, column)).toString(); }

    DatabaseFile file{{"create table qarvo_yhinfo (stationNo varchar(50), hm varchar(300), zs int, cbrq datetime)",
                       "insert into qarvo_yhinfo values ('S1', '甲', 1, '2024-03-01 09:15:02')",
                       "insert into qarvo_yhinfo values ('S2', null, null, null)",
                       "insert into qarvo_yhinfo values ('S3', '', 0, '2024-03-02 00:00:00')"}};
    Connection connection;
    DataSet dataSet{connection};
    DataSetModel model{dataSet};
    // Checks every change signal of the model against its rows and columns as it happens.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST_F(DataSetModelTest, ShowsTheFieldsAndRowsWithNullAsEmpty)
{
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    openRegister();

    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "stationNo");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "cbrq");
    EXPECT_EQ(display(0, 1), "甲");
    EXPECT_EQ(display(0, 3), "2024-03-01 09:15:02");
    EXPECT_EQ(display(1, 1), "");
    EXPECT_EQ(display(1, 2), "");
    EXPECT_TRUE(model.data(model.index(1, 2), Qt::EditRole).isNull());
    EXPECT_EQ(display(2, 2), "0");
}

TEST_F(DataSetModelTest, DisplaysDateTimesAndBitsInReadableForm)
{
    EXPECT_EQ(DataSetModel::displayText(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 2, 300))), "2024-03-01 09:05:02");
    EXPECT_EQ(DataSetModel::displayText(true), "True");
    EXPECT_EQ(DataSetModel::displayText(tevrok::nullOf(QMetaType::Bool)), "");
}

TEST_F(DataSetModelTest, FollowsPostRemoveAndReopen)
{
    openRegister();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    dataSet.moveTo(2);
    dataSet.edit();
    dataSet.setValue("hm", "乙");
    dataSet.post();
    EXPECT_EQ(display(1, 1), "乙");
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 1);

    dataSet.first();
    dataSet.remove();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(display(0, 0), "S2");

    dataSet.setSql("select stationNo from qarvo_yhinfo");
    dataSet.open();
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.rowCount(), 2);

    dataSet.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(DataSetModelTest, MapsTheCurrentRecordToAndFromModelRows)
{
    openRegister();
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    EXPECT_EQ(model.currentRow(), 0);

    model.setCurrentRow(2);
    EXPECT_EQ(dataSet.recNo(), 3);
    dataSet.prior();
    EXPECT_EQ(model.currentRow(), 1);
    ASSERT_EQ(current.count(), 2);
    EXPECT_EQ(current.last().at(0).toInt(), 1);
}

// A view that follows the model reports "no current row" back while the data set closes or
// reopens; that must not reach the data set as a move.
TEST_F(DataSetModelTest, AViewEchoingNoCurrentRowDoesNotMoveTheDataSet)
{
    openRegister();
    QObject::connect(&model, &DataSetModel::currentRowChanged, &model, &DataSetModel::setCurrentRow);
    model.setCurrentRow(1);
    EXPECT_NO_THROW(dataSet.close());
    EXPECT_NO_THROW(openRegister());
    EXPECT_EQ(dataSet.recNo(), 1);
    EXPECT_NO_THROW(model.setCurrentRow(7));
    EXPECT_EQ(dataSet.recNo(), 1);
}
