#include "pages/sendlog/SendLogPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/SqlDialect.h"
#include "export/ExportSnapshot.h"
#include "export/GridExportTable.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/WidgetNames.h"
#include "log/ActivityLog.h"
#include "widgets/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

struct Send {
    QString stationNo;
    QDateTime sendtime;
};

class SendLogPageTest : public ::testing::Test {
protected:
    SendLogPageTest()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fixtureConnection());
            db.setDatabaseName(databasePath());
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sqlite().createSendLogTable())) << query.lastError().text().toStdString();
        }
        Connection::Target target;
        target.provider = Connection::Provider::Sqlite;
        target.connectionString = databasePath();
        connection.setTarget(target);
        sendLogPage = std::make_unique<SendLogPage>(SendLogPage::Context{
            connection, sendLogList, []() -> const SqlDialect& { return sqlite(); }, log, currentOperator});
        for (const char* picker : {names::fromDate, names::toDate})
            get<QDateEdit>(picker)->setDate(QDate(2024, 3, 1));
    }

    ~SendLogPageTest() override
    {
        sendLogList.close();
        connection.close();
        QSqlDatabase::database(fixtureConnection(), false).close();
        QSqlDatabase::removeDatabase(fixtureConnection());
    }

    // The page's reading, handled until it ends.
    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (sendLogPage->reading() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(sendLogPage->reading()) << "still reading";
    }
    void reload()
    {
        sendLogPage->refresh();
        settle();
    }
    // Every page of the list, as the grid fetches them when scrolled to the end.
    void readWholeList()
    {
        while (sendLogList.hasMoreRows()) {
            sendLogList.fetchMoreRows();
            settle();
        }
    }

    // A widget of the page by its object name.
    template <class T = QLineEdit> T* get(const char* name) const
    {
        auto* found = sendLogPage->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            throw std::logic_error(name);
        return found;
    }

    QString databasePath() const { return folder.filePath(QStringLiteral("billing.db")); }
    QString fixtureConnection() const { return QStringLiteral("sendlog-fixture-") + folder.path(); }

    // The sends in this order, as the send operation records them (sendtime as local text).
    void insert(const QList<Send>& sends)
    {
        QSqlDatabase db = QSqlDatabase::database(fixtureConnection());
        ASSERT_TRUE(db.transaction());
        QSqlQuery query(db);
        ASSERT_TRUE(query.prepare(QStringLiteral("insert into qarvo_sendlog (stationNo, tzh, sendjson, sendtime) "
                                                 "values (?, ?, ?, ?)")));
        for (const Send& send : sends) {
            query.addBindValue(send.stationNo);
            query.addBindValue(QStringLiteral("t") + send.stationNo);
            query.addBindValue(QStringLiteral("{}"));
            query.addBindValue(send.sendtime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        }
        ASSERT_TRUE(db.commit());
    }

    void run(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(fixtureConnection()));
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }

    // count sends of that number, one a minute from start on.
    static QList<Send> everyMinute(const QString& stationNo, const QDateTime& start, int count)
    {
        QList<Send> sends;
        for (int i = 0; i < count; ++i)
            sends << Send{stationNo, start.addSecs(60 * i)};
        return sends;
    }

    QStringList listed(const char* field) const
    {
        QStringList values;
        const int column = sendLogList.fieldIndex(QString::fromLatin1(field));
        for (int row = 0; row < sendLogList.recordCount(); ++row)
            values << DataSetModel::displayText(sendLogList.valueAt(row, column));
        return values;
    }

    QString footerCount() const
    {
        DataGrid* grid = sendLogPage->grid();
        return grid->footerText(grid->columnModel()->columnOfField(QStringLiteral("stationNo")));
    }

    void selectDates(QDate first, QDate last)
    {
        get<QRadioButton>(names::dateRange)->click();
        get<QDateEdit>(names::fromDate)->setDate(first);
        get<QDateEdit>(names::toDate)->setDate(last);
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& box : dialogs.shown)
            texts << box.caption + QLatin1Char('/') + box.text;
        return texts;
    }

    QTemporaryDir folder;
    testing::ScriptedDialogs dialogs;
    Connection connection;
    DataSet sendLogList{connection};
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    QString currentOperator;
    std::unique_ptr<SendLogPage> sendLogPage;
};

const QDateTime march1(QDate(2024, 3, 1), QTime(0, 0));

TEST_F(SendLogPageTest, FirstShowingListsTheNewestThousand)
{
    insert(everyMinute(QStringLiteral("A"), march1, 1200));
    reload();
    // The footer counts the list; the grid holds the pages it has shown.
    EXPECT_EQ(footerCount(), QStringLiteral("1000"));
    EXPECT_LT(sendLogList.recordCount(), 1000);
    readWholeList();
    EXPECT_EQ(sendLogList.recordCount(), 1000);
    EXPECT_EQ(footerCount(), QStringLiteral("1000"));
    const QStringList times = listed("sendtime");
    EXPECT_EQ(times.first(), march1.addSecs(60 * 1199).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(times.last(), march1.addSecs(60 * 200).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(sendLogList.recNo(), 1);
}

TEST_F(SendLogPageTest, APlatformNumberListsAllItsRows)
{
    insert(everyMinute(QStringLiteral("A"), march1, 1100) + everyMinute(QStringLiteral("B"), march1, 5) +
           everyMinute(QStringLiteral(" A"), march1, 2));
    get(names::conditionEdit)->setText(QStringLiteral("A"));
    reload();
    EXPECT_EQ(footerCount(), QStringLiteral("1100"));
    readWholeList();
    EXPECT_EQ(sendLogList.recordCount(), 1100);
    EXPECT_EQ(footerCount(), QStringLiteral("1100"));
    EXPECT_EQ(listed("stationNo").filter(QRegularExpression(QStringLiteral("^A$"))).size(), 1100);

    // As typed: the blank is part of the number looked for.
    get(names::conditionEdit)->setText(QStringLiteral(" A"));
    reload();
    EXPECT_EQ(sendLogList.recordCount(), 2);
}

TEST_F(SendLogPageTest, DateRangeIncludesItsWholeLastDay)
{
    const QDateTime feb29(QDate(2024, 2, 29), QTime(0, 0));
    insert({{"early", feb29.addSecs(86399)},
            {"midnight", march1},
            {"noon", march1.addSecs(12 * 3600)},
            {"late", march1.addSecs(86399)},
            {"next", march1.addDays(1)}});
    struct Case {
        QDate first;
        QDate last;
        QString stationNo;
        QStringList expected;
        QStringList said;
    } cases[] = {
        {QDate(2024, 3, 1), QDate(2024, 3, 1), {}, {"late", "noon", "midnight"}, {}},
        {QDate(2024, 2, 29), QDate(2024, 3, 1), {}, {"late", "noon", "midnight", "early"}, {}},
        {QDate(2024, 3, 1), QDate(2024, 3, 1), QStringLiteral("noon"), {"noon"}, {}},
        // Reversed: empty, without a box; the result panel is told why.
        {QDate(2024, 3, 2), QDate(2024, 3, 1), {}, {}, {"开始日期晚于结束日期，列表为空"}},
        {QDate(2024, 3, 2), QDate(2024, 3, 1), QStringLiteral("noon"), {}, {"开始日期晚于结束日期，列表为空"}},
    };
    for (const Case& c : cases) {
        selectDates(c.first, c.last);
        get(names::conditionEdit)->setText(c.stationNo);
        dialogs.shown.clear();
        QSignalSpy notices(sendLogPage.get(), &SendLogPage::notice);
        reload();
        EXPECT_EQ(listed("stationNo"), c.expected) << c.first.toString().toStdString();
        EXPECT_TRUE(dialogs.shown.isEmpty());
        QStringList said;
        for (const QList<QVariant>& notice : notices)
            said << notice.at(0).toString();
        EXPECT_EQ(said, c.said) << c.first.toString().toStdString();
    }
    // Without the date condition the pickers' order does not matter.
    get<QRadioButton>(names::allDates)->click();
    get(names::conditionEdit)->clear();
    dialogs.shown.clear();
    reload();
    EXPECT_EQ(listed("stationNo").size(), 5);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(SendLogPageTest, EnterInTheFilterRunsTheQuery)
{
    insert(everyMinute(QStringLiteral("A"), march1, 3) + everyMinute(QStringLiteral("B"), march1, 2));
    // As the window connects "刷新显示".
    QObject::connect(get<QPushButton>(names::refreshSendLogButton), &QPushButton::clicked, sendLogPage.get(),
                     [this] { reload(); });
    sendLogPage->show();
    QApplication::setActiveWindow(sendLogPage.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sendLogPage.get()));
    get(names::conditionEdit)->setFocus();
    QTest::keyClicks(get(names::conditionEdit), QStringLiteral("B"));
    EXPECT_FALSE(sendLogList.isOpen()) << "typing alone runs nothing";
    QTest::keyClick(get(names::conditionEdit), Qt::Key_Return);
    EXPECT_EQ(listed("stationNo"), QStringList({"B", "B"}));
    QTest::keyClick(get(names::conditionEdit), Qt::Key_Backspace);
    QTest::keyClick(get(names::conditionEdit), Qt::Key_Enter);
    EXPECT_EQ(sendLogList.recordCount(), 5);
    EXPECT_EQ(footerCount(), QStringLiteral("5"));
}

TEST_F(SendLogPageTest, ConditionsWaitForTheReload)
{
    insert(everyMinute(QStringLiteral("A"), march1, 3) + everyMinute(QStringLiteral("B"), march1.addDays(5), 2));
    auto* from = get<QDateEdit>(names::fromDate);
    auto* to = get<QDateEdit>(names::toDate);
    EXPECT_FALSE(from->isEnabled());
    EXPECT_FALSE(to->isEnabled());

    reload();
    EXPECT_EQ(sendLogList.recordCount(), 5);
    selectDates(march1.date(), march1.date());
    EXPECT_TRUE(from->isEnabled());
    EXPECT_TRUE(to->isEnabled());
    EXPECT_EQ(sendLogList.recordCount(), 5);
    get<QPushButton>(names::refreshSendLogButton)->click();
    // The window connects "刷新显示"; the page leaves it alone.
    EXPECT_EQ(sendLogList.recordCount(), 5);
    reload();
    EXPECT_EQ(sendLogList.recordCount(), 3);

    get<QRadioButton>(names::allDates)->click();
    EXPECT_FALSE(from->isEnabled());
    EXPECT_EQ(sendLogList.recordCount(), 3);
    reload();
    EXPECT_EQ(sendLogList.recordCount(), 5);
}

TEST_F(SendLogPageTest, FilteringAfterScrollingMakesTheFirstRowCurrent)
{
    QList<Send> sends = everyMinute(QStringLiteral("A"), march1, 997);
    sends << everyMinute(QStringLiteral("C"), march1.addDays(1), 3);
    insert(sends);
    reload();
    readWholeList();
    sendLogPage->grid()->setCurrentRow(799);
    EXPECT_EQ(sendLogList.recNo(), 800);

    // The position survives a reload of a list long enough to hold it.
    reload();
    EXPECT_EQ(sendLogList.recNo(), 800);
    EXPECT_EQ(sendLogPage->grid()->currentRow(), 799);

    get(names::conditionEdit)->setText(QStringLiteral("C"));
    reload();
    EXPECT_EQ(sendLogList.recordCount(), 3);
    EXPECT_EQ(sendLogList.recNo(), 1);
    EXPECT_EQ(sendLogPage->grid()->currentRow(), 0);
}

TEST_F(SendLogPageTest, ShowAllClearsTheConditions)
{
    insert(everyMinute(QStringLiteral("A"), march1, 3) + everyMinute(QStringLiteral("B"), march1.addDays(5), 2));
    selectDates(march1.date(), march1.date());
    get(names::conditionEdit)->setText(QStringLiteral("A"));
    reload();
    EXPECT_EQ(sendLogList.recordCount(), 3);

    get<QPushButton>(names::showAllButton)->click();
    settle();
    EXPECT_TRUE(get<QRadioButton>(names::allDates)->isChecked());
    EXPECT_FALSE(get<QDateEdit>(names::fromDate)->isEnabled());
    EXPECT_TRUE(get(names::conditionEdit)->text().isEmpty());
    EXPECT_EQ(sendLogList.recordCount(), 5);
}

TEST_F(SendLogPageTest, QueryFiltersOnTheCurrentRowsNumber)
{
    auto* query = sendLogPage->contextMenu()->findChild<QAction*>(names::queryAction);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->text(), QStringLiteral("查询"));

    // Neither a closed nor an empty list has a row to filter on.
    query->trigger();
    EXPECT_FALSE(sendLogList.isOpen());
    reload();
    query->trigger();
    EXPECT_TRUE(get(names::conditionEdit)->text().isEmpty());

    insert(everyMinute(QStringLiteral("A"), march1, 3) + everyMinute(QStringLiteral("B"), march1.addDays(5), 2) +
           everyMinute(QStringLiteral("B"), march1.addDays(9), 2));
    selectDates(march1.addDays(5).date(), march1.addDays(8).date());
    get<QRadioButton>(names::allDates)->click();
    reload();
    sendLogPage->grid()->setCurrentRow(3);
    query->trigger();
    settle();
    EXPECT_EQ(get(names::conditionEdit)->text(), QStringLiteral("B"));
    EXPECT_EQ(listed("stationNo"), QStringList({"B", "B", "B", "B"}));

    // The date choice stays as it is.
    get<QRadioButton>(names::dateRange)->click();
    sendLogPage->showSendsOfCurrentStation();
    settle();
    EXPECT_EQ(sendLogList.recordCount(), 2);
}

TEST_F(SendLogPageTest, GridShowsTheLogsColumnsAndTheMenuItsCommands)
{
    DataGrid* grid = sendLogPage->grid();
    EXPECT_EQ(grid->objectName(), names::sendLogGrid);
    EXPECT_EQ(grid->parentWidget(), get<QGroupBox>(names::sendLogGroup));
    QStringList titles;
    QStringList hidden;
    for (const GridColumn& column : grid->columns()) {
        titles << column.title;
        if (!column.visible)
            hidden << column.fieldName;
    }
    EXPECT_EQ(titles, QStringList({"序号", "发送日期", "撤回时间", "平台编号", "台账号", "用户名", "地址", "查表日期",
                                   "读数", "水量", "发送串", "返回结果", "撤回串", "撤回返回"}));
    EXPECT_EQ(hidden, QStringList({"unsendtime", "unsendjson", "retrununjson"}));

    insert({{"A", march1}});
    reload();
    // Column 0 is the log's own number, read from the table.
    run(QStringLiteral("delete from qarvo_sendlog"));
    insert({{"B", march1}});
    reload();
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("2"));
    for (int column : {2, 12, 13})
        EXPECT_TRUE(grid->isColumnHidden(column)) << column;

    QStringList items;
    for (QAction* action : sendLogPage->contextMenu()->actions())
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->objectName() + QLatin1Char(' ') + action->text());
    EXPECT_EQ(items,
              QStringList({QString(names::withdrawAction) + " 撤回", "-", QString(names::queryAction) + " 查询", "-"}));
    EXPECT_EQ(sendLogPage->withdrawAction()->objectName(), names::withdrawAction);
    EXPECT_FALSE(sendLogPage->withdrawAction()->isEnabled());
    EXPECT_EQ(grid->contextMenu(), sendLogPage->contextMenu());
}

// The log keeps readings and volumes as texts, as the send wrote them; its export writes them
// as the numbers they are (as the upload list's export does), in the rows taken for the file
// and in the values read from the grid alike.
TEST_F(SendLogPageTest, ExportWritesReadingsAndVolumesAsNumbers)
{
    insert({{"A", march1}});
    run(QStringLiteral("update qarvo_sendlog set volume = '1234.5', sl = '18'"));
    reload();

    const GridExportTable table(*sendLogPage->grid(), QStringLiteral("发送记录表"));
    const std::unique_ptr<ExportSnapshot> taken = table.snapshot();
    QStringList titles;
    for (int column = 0; column < table.columnCount(); ++column)
        titles << table.columnTitle(column);
    const struct {
        const char* title;
        QVariant written;
    } cases[] = {
        {"读数", QVariant(1234.5)},
        {"水量", QVariant(qlonglong(18))},
        {"台账号", QVariant(QStringLiteral("tA"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int column = int(titles.indexOf(QString::fromUtf8(c.title)));
        ASSERT_GE(column, 0);
        for (const ExportTable* source :
             {static_cast<const ExportTable*>(&table), static_cast<const ExportTable*>(taken.get())}) {
            EXPECT_EQ(source->value(0, column).userType(), c.written.userType());
            EXPECT_EQ(source->value(0, column), c.written);
        }
    }
}

// A list read a page at a time exports every row of the range, not only the pages shown, with
// the list's count in the footer and in the log line.
TEST_F(SendLogPageTest, ExportOfAListReadInPagesWritesEveryRow)
{
    insert(everyMinute(QStringLiteral("A"), march1, 1300) + everyMinute(QStringLiteral("B"), march1, 4));
    get(names::conditionEdit)->setText(QStringLiteral("A"));
    reload();
    ASSERT_LT(sendLogList.recordCount(), 1300);
    const QString path = folder.filePath(QStringLiteral("发送记录表.csv"));
    dialogs.chooseFile(path, QStringLiteral("Comma separated values (*.csv)"));
    sendLogPage->exportList();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << shownTexts().join(u'|').toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The titles, 1300 rows newest first, the footer.
    ASSERT_EQ(lines.size(), 1302);
    const QString newest = march1.addSecs(60 * 1299).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString oldest = march1.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(lines[1].contains(newest)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1300].contains(oldest)) << lines[1300].toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("1300"))) << lines.last().toStdString();
    EXPECT_TRUE(log.lines().last().endsWith(QStringLiteral("导出：发送记录表1300条")))
        << log.lines().last().toStdString();
}

// A long reading shows the busy cursor; after a moment the result panel says the list is being
// read, and once it ends what it holds. Esc stops it, keeping the rows read so far.
TEST_F(SendLogPageTest, ALongReadingSaysSoAndCanBeStopped)
{
    insert(everyMinute(QStringLiteral("A"), march1, 1300));
    QStringList notices;
    QObject::connect(sendLogPage.get(), &SendLogPage::notice, [&](const QString& text) { notices << text; });
    get(names::conditionEdit)->setText(QStringLiteral("A"));
    sendLogPage->refresh();
    EXPECT_TRUE(sendLogPage->reading());
    EXPECT_EQ(sendLogPage->grid()->viewport()->cursor().shape(), Qt::BusyCursor);
    settle();
    EXPECT_NE(sendLogPage->grid()->viewport()->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(notices.isEmpty()) << "a quick reading says nothing";

    // Held as long as the notice takes: the database locked by another program for a moment.
    QSqlQuery lock(QSqlDatabase::database(fixtureConnection()));
    ASSERT_TRUE(lock.exec(QStringLiteral("begin exclusive")));
    sendLogPage->refresh();
    QElapsedTimer held;
    held.start();
    while (notices.isEmpty() && held.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("正在读取发送记录"))) << notices[0].toStdString();
    sendLogPage->show();
    QApplication::setActiveWindow(sendLogPage.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sendLogPage.get()));
    get(names::conditionEdit)->setFocus();
    QTest::keyClick(get(names::conditionEdit), Qt::Key_Escape);
    EXPECT_FALSE(sendLogPage->reading());
    ASSERT_TRUE(lock.exec(QStringLiteral("rollback")));
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1], QStringLiteral("已停止读取发送记录，列表中是已读到的 0 条"));
    EXPECT_FALSE(sendLogList.isOpen());

    reload();
    EXPECT_EQ(footerCount(), QStringLiteral("1300"));
}

TEST_F(SendLogPageTest, ReloadReopensAClosedConnection)
{
    insert({{"A", march1}});
    reload();
    connection.close();
    reload();
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(sendLogList.recordCount(), 1);
}

} // namespace
} // namespace tevrok
