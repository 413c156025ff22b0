#include "pages/register/RegisterPage.h"

#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/ReportingSettings.h"
#include "data/SqlDialect.h"
#include "export/ExportSnapshot.h"
#include "export/GridExportTable.h"
#include "fixtures/BillingDatabase.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "log/ActivityLog.h"
#include "widgets/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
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

using testing::ScriptedDialogs;
using testing::SettableClock;

const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

struct RegisterRow {
    QString stationNo;
    QString tzh;
    QString hm;
    QString dz;
    // NULL when invalid.
    QVariant autobit;
};

class RegisterPageTest : public ::testing::Test {
protected:
    RegisterPageTest()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fixtureConnection());
            db.setDatabaseName(databasePath());
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
            run(sqlite().createRegisterTable());
            run(billing::createTable(billing::Table::Customers));
            run(QStringLiteral("insert into sf_yh (tzh, hm, dz) values ('345', '王五', '幸福路1号')"));
        }
        Connection::Target target;
        target.provider = Connection::Provider::Sqlite;
        target.connectionString = databasePath();
        connection.setTarget(target);
        reporting.companyCode = QStringLiteral("0012");
        registerPage = std::make_unique<RegisterPage>(
            RegisterPage::Context{connection, registerList, scratch, log, currentOperator, reporting,
                                  []() -> const SqlDialect& { return sqlite(); }});
    }

    ~RegisterPageTest() override
    {
        registerList.close();
        scratch.close();
        connection.close();
        QSqlDatabase::database(fixtureConnection(), false).close();
        QSqlDatabase::removeDatabase(fixtureConnection());
    }

    // A widget of the page by its object name.
    template <class T = QLineEdit> T* get(const char* name) const
    {
        auto* found = registerPage->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            throw std::logic_error(name);
        return found;
    }

    QString databasePath() const { return folder.filePath(QStringLiteral("billing.db")); }
    QString fixtureConnection() const { return QStringLiteral("register-fixture-") + folder.path(); }

    void run(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery query(QSqlDatabase::database(fixtureConnection()));
        ASSERT_TRUE(query.prepare(sql)) << query.lastError().text().toStdString();
        for (const QVariant& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    void insert(const QList<RegisterRow>& rows)
    {
        for (const RegisterRow& row : rows)
            run(QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values (?,?,?,?,?)"),
                {row.stationNo, row.tzh, row.hm, row.dz, row.autobit});
    }

    // The table's rows as "stationNo|tzh|hm|dz|autobit", in storage order.
    QStringList table()
    {
        QSqlQuery query(QSqlDatabase::database(fixtureConnection()));
        EXPECT_TRUE(
            query.exec(QStringLiteral("select stationNo, tzh, hm, dz, autobit from qarvo_yhinfo order by rowid")))
            << query.lastError().text().toStdString();
        QStringList rows;
        while (query.next())
            rows << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                query.value(3).toString(),
                                query.value(4).isNull() ? QStringLiteral("NULL") : query.value(4).toString()}
                        .join(QLatin1Char('|'));
        return rows;
    }

    // The panel as "platform number|ledger|name|address|automatic mode".
    QString panel() const
    {
        return QStringList{text(names::platformNumberEdit), text(names::ledgerEdit), text(names::customerNameEdit),
                           text(names::customerAddressEdit),
                           get<QCheckBox>(names::automaticModeCheck)->isChecked() ? QStringLiteral("ticked")
                                                                                  : QStringLiteral("unticked")}
            .join(QLatin1Char('|'));
    }

    QString text(const char* name) const { return get(name)->text(); }
    QLineEdit* edit(const char* name) const { return get(name); }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& box : dialogs.shown)
            texts << box.caption + QLatin1Char('/') + box.text;
        return texts;
    }

    void showPage()
    {
        registerPage->show();
        QApplication::setActiveWindow(registerPage.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(registerPage.get()));
    }

    QTemporaryDir folder;
    SettableClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 15, 2, 123))};
    ScriptedDialogs dialogs;
    Connection connection;
    DataSet registerList{connection};
    DataSet scratch{connection};
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    QString currentOperator = QStringLiteral("张三");
    ReportingSettings reporting;
    std::unique_ptr<RegisterPage> registerPage;
};

TEST_F(RegisterPageTest, TypingALedgerNumberGeneratesThePlatformNumberAndEmptiesTheRest)
{
    showPage();
    edit(names::customerNameEdit)->setText(QStringLiteral("旧名"));
    edit(names::customerAddressEdit)->setText(QStringLiteral("旧址"));
    get<QCheckBox>(names::automaticModeCheck)->setChecked(true);
    edit(names::ledgerEdit)->setFocus();
    QTest::keyClicks(edit(names::ledgerEdit), QStringLiteral("345"));
    EXPECT_EQ(panel(), QStringLiteral("0012345|345|||unticked"));
}

TEST_F(RegisterPageTest, WithoutGenerationALedgerNumberLeavesThePlatformNumber)
{
    showPage();
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    edit(names::platformNumberEdit)->setText(QStringLiteral("P-1"));
    edit(names::customerNameEdit)->setText(QStringLiteral("旧名"));
    edit(names::customerAddressEdit)->setText(QStringLiteral("旧址"));
    get<QCheckBox>(names::automaticModeCheck)->setChecked(true);
    edit(names::ledgerEdit)->setFocus();
    QTest::keyClicks(edit(names::ledgerEdit), QStringLiteral("345"));
    EXPECT_EQ(panel(), QStringLiteral("P-1|345|||unticked"));
}

TEST_F(RegisterPageTest, TypingAPlatformNumberClearsTheLedgerNumber)
{
    showPage();
    struct Case {
        bool generate;
        QString expected;
    } cases[] = {
        // Clearing the ledger number regenerates the bare company code over what was typed.
        {true, QStringLiteral("0012||||unticked")},
        {false, QStringLiteral("0012345X||||unticked")},
    };
    for (const Case& c : cases) {
        // Set up away from the platform number: with the focus there, the program's own change
        // of it would clear the ledger number as well.
        edit(names::customerNameEdit)->setFocus();
        get<QCheckBox>(names::generateNumberCheck)->setChecked(true);
        edit(names::ledgerEdit)->setText(QStringLiteral("345"));
        edit(names::customerNameEdit)->setText(QStringLiteral("旧名"));
        get<QCheckBox>(names::generateNumberCheck)->setChecked(c.generate);
        edit(names::platformNumberEdit)->setFocus();
        edit(names::platformNumberEdit)->end(false);
        QTest::keyClicks(edit(names::platformNumberEdit), QStringLiteral("X"));
        EXPECT_EQ(panel(), c.expected) << c.generate;
    }
}

TEST_F(RegisterPageTest, FillShowsTheRowAsStored)
{
    showPage();
    // 9999345 was generated with another company code than the current 0012.
    insert({{QStringLiteral("9999345"), QStringLiteral("345"), QStringLiteral("王五"), QStringLiteral("幸福路1号"), 1},
            {QStringLiteral("0012346"), QStringLiteral("346"), QStringLiteral("赵六"), QStringLiteral("x"), 0}});
    const struct {
        const char* name;
        bool generate;
        QString shownBefore; // the panel's ledger number before the fill
        int recNo;
        QString expected;
    } cases[] = {
        {"another ledger number, generating", true, QStringLiteral("1"), 2,
         QStringLiteral("9999345|345|王五|幸福路1号|ticked")},
        {"the same ledger number, generating", true, QStringLiteral("345"), 2,
         QStringLiteral("9999345|345|王五|幸福路1号|ticked")},
        {"not generating", false, QStringLiteral("1"), 2, QStringLiteral("9999345|345|王五|幸福路1号|ticked")},
        {"a manual row", true, QStringLiteral("345"), 1, QStringLiteral("0012346|346|赵六|x|unticked")},
    };
    registerPage->refresh();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        get<QCheckBox>(names::generateNumberCheck)->setChecked(c.generate);
        edit(names::ledgerEdit)->setText(c.shownBefore);
        edit(names::platformNumberEdit)->setText(QStringLiteral("typed"));
        registerList.moveTo(c.recNo);
        registerPage->fillPanel();
        EXPECT_EQ(panel(), c.expected);
    }

    // Typing after a fill still runs the cascade.
    get<QCheckBox>(names::generateNumberCheck)->setChecked(true);
    edit(names::ledgerEdit)->setFocus();
    edit(names::ledgerEdit)->end(false);
    QTest::keyClicks(edit(names::ledgerEdit), QStringLiteral("7"));
    EXPECT_EQ(panel(), QStringLiteral("00123467|3467|||unticked"));
}

TEST_F(RegisterPageTest, CorrectingAFilledRowUpdatesItInsteadOfAddingAnother)
{
    showPage();
    insert(
        {{QStringLiteral("9999345"), QStringLiteral("345"), QStringLiteral("王五"), QStringLiteral("幸福路1号"), 1}});
    registerPage->refresh();
    edit(names::customerAddressEdit)->setFocus();
    edit(names::customerAddressEdit)->end(false);
    QTest::keyClicks(edit(names::customerAddressEdit), QStringLiteral("A"));
    get<QPushButton>(names::saveRegisterButton)->setFocus();
    registerPage->saveRow();

    EXPECT_EQ(table(), QStringList{"9999345|345|王五|幸福路1号A|1"});
    EXPECT_EQ(shownTexts(), QStringList{"提示/更新成功！"});
    EXPECT_EQ(log.lines().value(0),
              QStringLiteral("2024-03-01 09:15:02.123 张三 更新：9999345','345','王五','幸福路1号A',-1"));
}

TEST_F(RegisterPageTest, MovingTheCurrentRowWithTheKeyboardFillsThePanel)
{
    insert({{QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("a"), 0},
            {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("b"), 0},
            {QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("丙"), QStringLiteral("c"), 1}});
    registerPage->refresh();
    showPage();
    DataGrid* grid = registerPage->grid();
    grid->setFocus();
    const struct {
        Qt::Key key;
        QString expected;
    } keys[] = {
        {Qt::Key_Down, QStringLiteral("B|2|乙|b|unticked")},   {Qt::Key_End, QStringLiteral("C|3|丙|c|ticked")},
        {Qt::Key_Up, QStringLiteral("B|2|乙|b|unticked")},     {Qt::Key_Home, QStringLiteral("A|1|甲|a|unticked")},
        {Qt::Key_PageDown, QStringLiteral("C|3|丙|c|ticked")}, {Qt::Key_PageUp, QStringLiteral("A|1|甲|a|unticked")},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(static_cast<int>(k.key));
        edit(names::customerNameEdit)->setText(QStringLiteral("typed"));
        QTest::keyClick(grid, k.key);
        EXPECT_EQ(panel(), k.expected);
    }
    // A key that leaves the row where it is leaves the panel as typed.
    edit(names::customerNameEdit)->setText(QStringLiteral("typed"));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(text(names::customerNameEdit), QStringLiteral("typed"));
}

// The find box: each keystroke moves the grid to the first customer whose ledger number begins
// with the text or whose name contains it, as typed; Enter goes on to the next, round to the
// top. The panel shows the row found; a text nobody has is said, and the grid stays.
TEST_F(RegisterPageTest, TheFindBoxMovesToTheFirstCustomerWithTheTextAndEnterToTheNext)
{
    insert({{QStringLiteral("A"), QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("a"), 0},
            {QStringLiteral("B"), QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("b"), 0},
            {QStringLiteral("C"), QStringLiteral("2001"), QStringLiteral("老张三丰"), QStringLiteral("c"), 0},
            {QStringLiteral("D"), QStringLiteral("3100"), QStringLiteral("王五"), QStringLiteral("d"), 1}});
    registerPage->refresh();
    showPage();
    QSignalSpy notices(registerPage.get(), &RegisterPage::notice);
    QLineEdit* find = get(names::registerFindEdit);
    const struct {
        const char* typed; // nullptr: Enter
        const char* current;
        const char* notice;
    } steps[] = {
        {"张三", "A", nullptr},
        {nullptr, "C", nullptr},
        {nullptr, "A", nullptr},
        {"100", "A", nullptr},
        {nullptr, "B", nullptr},
        {nullptr, "A", nullptr},
        {"31", "D", nullptr},
        {"001", "D", "用户信息中没有台账号或用户名含“001”的用户"},
        {" 王五", "D", "用户信息中没有台账号或用户名含“ 王五”的用户"},
        {"李", "B", nullptr},
        {nullptr, "B", nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed ? step.typed : "Enter");
        notices.clear();
        find->setFocus();
        if (step.typed) {
            find->clear();
            // Key by key, as an input method hands over each character.
            for (const QChar character : QString::fromUtf8(step.typed)) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
                QApplication::sendEvent(find, &key);
            }
        } else {
            QTest::keyClick(find, Qt::Key_Return);
        }
        EXPECT_EQ(registerList.text(QStringLiteral("stationNo")), QString::fromUtf8(step.current));
        EXPECT_EQ(registerPage->grid()->currentRow() + 1, registerList.recNo());
        EXPECT_EQ(text(names::platformNumberEdit), QString::fromUtf8(step.current)) << "the panel shows it";
        if (step.notice) {
            ASSERT_FALSE(notices.isEmpty());
            EXPECT_EQ(notices.last().at(0).toString(), QString::fromUtf8(step.notice));
        } else {
            EXPECT_TRUE(notices.isEmpty());
        }
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(table().size(), 4) << "finding changes nothing";
}

// Enter in the ledger number runs "获取信息".
TEST_F(RegisterPageTest, EnterInTheLedgerNumberLooksItUp)
{
    showPage();
    edit(names::ledgerEdit)->setFocus();
    QTest::keyClicks(edit(names::ledgerEdit), QStringLiteral("345"));
    QTest::keyClick(edit(names::ledgerEdit), Qt::Key_Return);
    EXPECT_EQ(panel(), QStringLiteral("0012345|345|王五|幸福路1号|ticked"));
}

TEST_F(RegisterPageTest, ReloadListsManualRowsFirstAndKeepsThePosition)
{
    insert({{QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a"), 1},
            {QStringLiteral("C"), QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("b"), 0},
            {QStringLiteral("A"), QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("c"), 1},
            {QStringLiteral("D"), QStringLiteral("4"), QStringLiteral("d"), QStringLiteral("d"), {}}});
    registerPage->refresh();
    QStringList order;
    for (int row = 0; row < registerList.recordCount(); ++row)
        order << registerList.valueAt(row, registerList.fieldIndex(QStringLiteral("stationNo"))).toString();
    EXPECT_EQ(order, QStringList({"D", "C", "A", "B"}));
    EXPECT_EQ(registerPage->grid()->footerText(1), QStringLiteral("4"));

    registerPage->grid()->setCurrentRow(2);
    EXPECT_EQ(registerList.recNo(), 3);
    registerPage->refresh();
    EXPECT_EQ(registerList.recNo(), 3);
    EXPECT_EQ(registerPage->grid()->currentRow(), 2);
    EXPECT_EQ(text(names::ledgerEdit), QStringLiteral("3"));

    // A position the shorter list no longer has falls back to the first row.
    registerList.moveTo(4);
    run(QStringLiteral("delete from qarvo_yhinfo where stationNo in ('A', 'B')"));
    registerPage->refresh();
    EXPECT_EQ(registerList.recNo(), 1);
    EXPECT_EQ(text(names::ledgerEdit), QStringLiteral("4"));
}

// The export writes the mode as the grid shows it, from the rows taken for the file and from
// the grid alike.
TEST_F(RegisterPageTest, RowsNotInAutomaticModeAreGreenAndTheModeReadsYesOrNoAlsoInTheExport)
{
    insert({{QStringLiteral("A"), QStringLiteral("1"), {}, {}, 1},
            {QStringLiteral("B"), QStringLiteral("2"), {}, {}, 0},
            {QStringLiteral("C"), QStringLiteral("3"), {}, {}, {}}});
    registerPage->refresh();
    const QColor green(0, 128, 0);
    auto* columns = registerPage->grid()->columnModel();
    const GridExportTable exported(*registerPage->grid(), QStringLiteral("用户信息表"));
    const std::unique_ptr<ExportSnapshot> taken = exported.snapshot();
    ASSERT_EQ(exported.columnTitle(5), QStringLiteral("自动模式"));
    const struct {
        const char* stationNo;
        bool green;
        QString mode;
    } cases[] = {{"A", false, QStringLiteral("是")}, {"B", true, QStringLiteral("否")}, {"C", true, QString()}};
    for (const auto& c : cases) {
        int row = 0;
        while (registerList.valueAt(row, registerList.fieldIndex(QStringLiteral("stationNo"))).toString() !=
               QLatin1String(c.stationNo))
            ++row;
        const QVariant colour = columns->data(columns->index(row, 3), Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid() && colour.value<QColor>() == green, c.green) << c.stationNo;
        EXPECT_EQ(columns->data(columns->index(row, 5)).toString(), c.mode) << c.stationNo;
        for (const ExportTable* table :
             {static_cast<const ExportTable*>(&exported), static_cast<const ExportTable*>(taken.get())}) {
            EXPECT_EQ(table->cellText(row, 5), c.mode) << c.stationNo;
            EXPECT_EQ(ExportTable::isEmpty(table->value(row, 5)), c.mode.isEmpty()) << c.stationNo;
        }
    }
}

TEST_F(RegisterPageTest, LookupFillsNameAndAddressFromBilling)
{
    edit(names::ledgerEdit)->setText(QStringLiteral("345"));
    registerPage->lookUpCustomer();
    EXPECT_EQ(panel(), QStringLiteral("0012345|345|王五|幸福路1号|ticked"));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // Not found: emptied and manual, without a box; the result panel is told.
    QSignalSpy notices(registerPage.get(), &RegisterPage::notice);
    edit(names::ledgerEdit)->setText(QStringLiteral("34"));
    edit(names::customerNameEdit)->setText(QStringLiteral("typed"));
    get<QCheckBox>(names::automaticModeCheck)->setChecked(true);
    registerPage->lookUpCustomer();
    EXPECT_EQ(panel(), QStringLiteral("001234|34|||unticked"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("没有台账号为“34”的用户"));

    // An empty ledger number looks nothing up.
    dialogs.shown.clear();
    edit(names::ledgerEdit)->clear();
    edit(names::customerNameEdit)->setText(QStringLiteral("typed"));
    registerPage->lookUpCustomer();
    EXPECT_EQ(text(names::customerNameEdit), QStringLiteral("typed"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(RegisterPageTest, SavingANewNumberInsertsLogsTheLineAndShowsTheReloadedRow)
{
    showPage();
    insert({{QStringLiteral("0012000"), QStringLiteral("000"), QStringLiteral("甲"), QStringLiteral("a"), 0}});
    registerPage->refresh();
    edit(names::ledgerEdit)->setFocus();
    edit(names::ledgerEdit)->clear();
    QTest::keyClicks(edit(names::ledgerEdit), QStringLiteral("345"));
    registerPage->lookUpCustomer();
    get<QPushButton>(names::saveRegisterButton)->setFocus();
    registerPage->saveRow();

    EXPECT_EQ(log.lines().value(0),
              QStringLiteral("2024-03-01 09:15:02.123 张三 添加：0012345','345','王五','幸福路1号',-1"));
    EXPECT_EQ(shownTexts(), QStringList{"提示/添加成功！"});
    EXPECT_EQ(table(), QStringList({"0012000|000|甲|a|0", "0012345|345|王五|幸福路1号|1"}));
    // The reload ends with a fill of the remembered first row, not the cleared panel.
    EXPECT_EQ(registerList.recordCount(), 2);
    EXPECT_EQ(panel(), QStringLiteral("0012000|000|甲|a|unticked"));
}

TEST_F(RegisterPageTest, SavingOnAnEmptyListClearsThePanelThroughTheCascade)
{
    showPage();
    edit(names::ledgerEdit)->setFocus();
    QTest::keyClicks(edit(names::ledgerEdit), QStringLiteral("77"));
    edit(names::customerNameEdit)->setText(QStringLiteral("名"));
    edit(names::customerAddressEdit)->setText(QStringLiteral("址"));
    get<QPushButton>(names::saveRegisterButton)->setFocus();
    QStringList shownNumbers;
    QObject::connect(edit(names::platformNumberEdit), &QLineEdit::textChanged,
                     [&](const QString& t) { shownNumbers << t; });
    registerPage->saveRow();
    // Typed without "获取信息": the cascade has unticked the mode, so the row is manual.
    EXPECT_EQ(table(), QStringList{"001277|77|名|址|0"});
    EXPECT_EQ(log.lines().value(0), QStringLiteral("2024-03-01 09:15:02.123 张三 添加：001277','77','名','址',0"));
    // Cleared after the message, the ledger number's change leaves the bare company code; then
    // the reload's fill shows the new row.
    EXPECT_EQ(shownNumbers, QStringList({"", "0012", "001277"}));
    EXPECT_EQ(panel(), QStringLiteral("001277|77|名|址|unticked"));
}

TEST_F(RegisterPageTest, SavingAnExistingNumberUpdatesEveryRowWithIt)
{
    insert({{QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("a"), 1},
            {QStringLiteral("P2"), QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("b"), 1},
            {QStringLiteral("P1"), QStringLiteral("3"), QStringLiteral("丙"), QStringLiteral("c"), 0}});
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    edit(names::platformNumberEdit)->setText(QStringLiteral("P1"));
    edit(names::ledgerEdit)->setText(QStringLiteral("9"));
    edit(names::customerNameEdit)->setText(QStringLiteral("新名"));
    edit(names::customerAddressEdit)->setText(QStringLiteral("新址"));
    registerPage->saveRow();

    EXPECT_EQ(table(), QStringList({"P1|9|新名|新址|0", "P2|2|乙|b|1", "P1|9|新名|新址|0"}));
    EXPECT_EQ(
        shownTexts(),
        QStringList({"询问/平台编号“P1”的用户将由台账号“1”、用户名称“甲”改为台账号“9”、用户名称“新名”，确定修改吗？",
                     "提示/更新成功！"}));
    EXPECT_EQ(log.lines().value(0), QStringLiteral("2024-03-01 09:15:02.123 张三 更新：P1','9','新名','新址',0"));
    // No clearing after an update; the reload fills the first row of the list.
    EXPECT_EQ(registerList.recordCount(), 3);
    EXPECT_EQ(panel(), QStringLiteral("P1|9|新名|新址|unticked"));
}

TEST_F(RegisterPageTest, TextsWithQuotesAndCommentsAreStoredAndLoggedAsTyped)
{
    const QString name = QStringLiteral("O'Brien\"; drop table qarvo_yhinfo; --");
    const QString address = QStringLiteral("a'--b;c','d");
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    edit(names::platformNumberEdit)->setText(QStringLiteral("P';--"));
    edit(names::ledgerEdit)->setText(QStringLiteral("1'1"));
    edit(names::customerNameEdit)->setText(name);
    edit(names::customerAddressEdit)->setText(address);
    registerPage->saveRow();
    EXPECT_EQ(table(),
              QStringList{QStringLiteral("P';--|1'1|") + name + QLatin1Char('|') + address + QStringLiteral("|0")});
    EXPECT_EQ(log.lines().value(0), QStringLiteral("2024-03-01 09:15:02.123 张三 添加：P';--','1'1','") + name +
                                        QStringLiteral("','") + address + QStringLiteral("',0"));

    // The existence test finds the same row again by its exact platform number.
    edit(names::platformNumberEdit)->setText(QStringLiteral("P';--"));
    edit(names::ledgerEdit)->setText(QStringLiteral("2"));
    edit(names::customerNameEdit)->setText(QStringLiteral("二"));
    registerPage->saveRow();
    EXPECT_EQ(table(), QStringList{QStringLiteral("P';--|2|二||0")});
}

TEST_F(RegisterPageTest, AFailingSaveHasLoggedItsLineAndDoesNotReload)
{
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    edit(names::platformNumberEdit)->setText(QStringLiteral("P1"));
    // 21 characters: one more than the ledger number's column holds.
    edit(names::ledgerEdit)->setText(QString(21, QLatin1Char('9')));
    edit(names::customerNameEdit)->setText(QStringLiteral("甲"));
    EXPECT_THROW(registerPage->saveRow(), std::runtime_error);
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().value(0).contains(QStringLiteral(" 添加：P1','999999999999999999999','")));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(table().isEmpty());
    EXPECT_FALSE(registerList.isOpen());
}

// No field is validated or trimmed: blank fields save as typed, with no box but the save's own.
TEST_F(RegisterPageTest, BlankFieldsAreSavedAsTyped)
{
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    const struct {
        QString stationNo;
        QString tzh;
        QString hm;
    } cases[] = {
        {{}, {}, {}},
        {QStringLiteral("P1"), {}, {}},
        {QStringLiteral("P2"), QStringLiteral("1"), {}},
        {QStringLiteral("P3"), QStringLiteral("  "), QStringLiteral("甲")},
        {QStringLiteral(" "), QStringLiteral("1"), QStringLiteral("甲")},
    };
    QStringList stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stationNo.toStdString());
        edit(names::platformNumberEdit)->setText(c.stationNo);
        edit(names::ledgerEdit)->setText(c.tzh);
        edit(names::customerNameEdit)->setText(c.hm);
        dialogs.shown.clear();
        registerPage->saveRow();
        EXPECT_EQ(shownTexts(), QStringList{"提示/添加成功！"});
        stored << QStringList{c.stationNo, c.tzh, c.hm, QString(), QStringLiteral("0")}.join(u'|');
        EXPECT_EQ(table(), stored);
    }
}

// A save that gives a ledger a second register row: a manual row saves without a word (a
// customer may have two meters reported by hand); an automatic one asks first, naming the row
// that has the ledger, since the automatic upload takes the billing readings by ledger. A row
// that had its ledger already always saves.
TEST_F(RegisterPageTest, ALedgerAnotherRowHasAsksForAnAutomaticRowOnly)
{
    showPage();
    insert(
        {{QStringLiteral("0012345"), QStringLiteral("345"), QStringLiteral("王五"), QStringLiteral("幸福路1号"), 1},
         {QStringLiteral("0012346"), QStringLiteral("346"), QStringLiteral("赵六"), QStringLiteral("和平路2号"), 1}});
    run(QStringLiteral("insert into sf_yh (tzh, hm, dz) values ('346', '赵六', '和平路2号')"));
    registerPage->refresh();
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    const QString question = QStringLiteral(
        "询问/台账号“346”已登记在平台编号“0012346”（赵六）下。自动上传按台账号取收费系统的抄表数据，两行都是"
        "自动模式时，两个平台编号会上报同样的读数。确定再登记一行吗？");
    const auto typeNewRow = [&](const QString& stationNo) {
        edit(names::platformNumberEdit)->setText(stationNo);
        edit(names::ledgerEdit)->setText(QStringLiteral("346"));
        registerPage->lookUpCustomer();
        dialogs.shown.clear();
    };

    // Automatic (found in billing): asked; Cancel keeps the table and the log as they were.
    const QStringList before = table();
    typeNewRow(QStringLiteral("0099346"));
    EXPECT_EQ(panel(), QStringLiteral("0099346|346|赵六|和平路2号|ticked"));
    dialogs.answer(ScriptedDialogs::Answer::Cancel);
    registerPage->saveRow();
    EXPECT_EQ(shownTexts(), QStringList{question});
    EXPECT_EQ(dialogs.shown.value(0).buttons, ScriptedDialogs::Buttons::OkCancel);
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(log.lines().isEmpty());
    // OK saves it.
    typeNewRow(QStringLiteral("0099346"));
    registerPage->saveRow();
    EXPECT_EQ(shownTexts(), QStringList({question, QStringLiteral("提示/添加成功！")}));
    EXPECT_EQ(table().size(), 3);

    // Manual: saved without a question.
    typeNewRow(QStringLiteral("0099347"));
    get<QCheckBox>(names::automaticModeCheck)->setChecked(false);
    registerPage->saveRow();
    EXPECT_EQ(shownTexts(), QStringList{"提示/添加成功！"});
    EXPECT_EQ(table().size(), 4);

    // A row saved as it stands, its ledger shared with the others: saved without a question.
    edit(names::platformNumberEdit)->setText(QStringLiteral("0012346"));
    edit(names::ledgerEdit)->setText(QStringLiteral("346"));
    registerPage->lookUpCustomer();
    dialogs.shown.clear();
    registerPage->saveRow();
    EXPECT_EQ(shownTexts(), QStringList{"提示/更新成功！"});
    EXPECT_EQ(table().value(1), QStringLiteral("0012346|346|赵六|和平路2号|1"));
}

TEST_F(RegisterPageTest, ChangingAnExistingRowsLedgerOrNameAsksFirstNamingBoth)
{
    insert({{QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("a"), 0}});
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    const struct {
        const char* change;
        QString tzh;
        QString hm;
        QString question;
    } cases[] = {
        {"the ledger number", QStringLiteral("2"), QStringLiteral("甲"),
         QStringLiteral("询问/平台编号“P1”的用户将由台账号“1”、用户名称“甲”改为台账号“2”、用户名称“甲”，确定修改吗？")},
        {"the name", QStringLiteral("1"), QStringLiteral("乙"),
         QStringLiteral("询问/平台编号“P1”的用户将由台账号“1”、用户名称“甲”改为台账号“1”、用户名称“乙”，确定修改吗？")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        edit(names::platformNumberEdit)->setText(QStringLiteral("P1"));
        edit(names::ledgerEdit)->setText(c.tzh);
        edit(names::customerNameEdit)->setText(c.hm);
        dialogs.shown.clear();
        dialogs.answer(ScriptedDialogs::Answer::Cancel);
        registerPage->saveRow();
        EXPECT_EQ(shownTexts(), QStringList{c.question});
        EXPECT_EQ(dialogs.shown.value(0).buttons, ScriptedDialogs::Buttons::OkCancel);
        EXPECT_EQ(table(), QStringList{"P1|1|甲|a|0"}) << "changed after Cancel";
        EXPECT_TRUE(log.lines().isEmpty());
    }

    // OK saves; the address alone is no change that asks.
    edit(names::platformNumberEdit)->setText(QStringLiteral("P1"));
    edit(names::ledgerEdit)->setText(QStringLiteral("2"));
    edit(names::customerNameEdit)->setText(QStringLiteral("乙"));
    dialogs.shown.clear();
    registerPage->saveRow();
    EXPECT_EQ(table(), QStringList{"P1|2|乙||0"});
    EXPECT_EQ(shownTexts().value(1), QStringLiteral("提示/更新成功！"));
    edit(names::platformNumberEdit)->setText(QStringLiteral("P1"));
    edit(names::ledgerEdit)->setText(QStringLiteral("2"));
    edit(names::customerNameEdit)->setText(QStringLiteral("乙"));
    edit(names::customerAddressEdit)->setText(QStringLiteral("新址"));
    dialogs.shown.clear();
    registerPage->saveRow();
    EXPECT_EQ(shownTexts(), QStringList{"提示/更新成功！"});
    EXPECT_EQ(table(), QStringList{"P1|2|乙|新址|0"});
}

TEST_F(RegisterPageTest, DeleteAsksLogsAndRemovesTheCurrentRow)
{
    insert({{QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("a"), 0},
            {QStringLiteral("P2"), QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("b"), 0},
            {QStringLiteral("P3"), QStringLiteral("3"), QStringLiteral("丙"), QStringLiteral("c"), 0}});
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    registerPage->refresh();
    registerPage->grid()->setCurrentRow(1);

    dialogs.answer(ScriptedDialogs::Answer::Cancel);
    registerPage->deleteRow();
    EXPECT_EQ(shownTexts(), QStringList{"询问/是否要删除:P2,乙吗？"});
    EXPECT_EQ(dialogs.shown.value(0).buttons, ScriptedDialogs::Buttons::OkCancel);
    EXPECT_EQ(table().size(), 3);
    EXPECT_TRUE(log.lines().isEmpty());

    registerPage->deleteRow();
    EXPECT_EQ(table(), QStringList({"P1|1|甲|a|0", "P3|3|丙|c|0"}));
    EXPECT_EQ(log.lines(), QStringList{"2024-03-01 09:15:02.123 张三 删除：P2,乙"});
    // Gone from the list at once; the next row is current and fills the panel.
    EXPECT_EQ(registerList.recordCount(), 2);
    EXPECT_EQ(registerPage->grid()->currentRow(), 1);
    EXPECT_EQ(panel(), QStringLiteral("P3|3|丙|c|unticked"));
}

TEST_F(RegisterPageTest, SwitchToManualAsksAndUpdatesTheRowInPlace)
{
    insert({{QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("a"), 0},
            {QStringLiteral("P2"), QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("b"), 1},
            {QStringLiteral("P3"), QStringLiteral("3"), QStringLiteral("丙"), QStringLiteral("c"), 1}});
    registerPage->refresh();
    registerPage->grid()->setCurrentRow(2);
    const QString before = panel();

    dialogs.answer(ScriptedDialogs::Answer::Cancel);
    registerPage->setManual();
    EXPECT_EQ(shownTexts(), QStringList{"询问/把当前用户置手动吗？"});
    EXPECT_EQ(table().value(2), QStringLiteral("P3|3|丙|c|1"));

    registerPage->setManual();
    EXPECT_EQ(table(), QStringList({"P1|1|甲|a|0", "P2|2|乙|b|1", "P3|3|丙|c|0"}));
    EXPECT_TRUE(log.lines().isEmpty());
    // Not reloaded: the row keeps its place, now green; the panel is not refilled.
    EXPECT_EQ(registerList.recNo(), 3);
    EXPECT_EQ(registerList.text(QStringLiteral("stationNo")), QStringLiteral("P3"));
    auto* columns = registerPage->grid()->columnModel();
    EXPECT_EQ(columns->data(columns->index(2, 1), Qt::ForegroundRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_EQ(panel(), before);
}

TEST_F(RegisterPageTest, DeleteAndSwitchOnAnEmptyListDoNothing)
{
    for (bool opened : {false, true}) {
        if (opened)
            registerPage->refresh();
        registerPage->deleteRow();
        registerPage->setManual();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << opened;
        EXPECT_TRUE(log.lines().isEmpty()) << opened;
    }
}

TEST_F(RegisterPageTest, ContextMenuItemsNeedAnOperator)
{
    QMenu* menu = registerPage->contextMenu();
    auto* remove = menu->findChild<QAction*>(names::registerDeleteAction);
    auto* manual = menu->findChild<QAction*>(names::registerManualAction);
    ASSERT_TRUE(remove && manual);
    EXPECT_EQ(remove->text(), QStringLiteral("删除"));
    EXPECT_EQ(manual->text(), QStringLiteral("转“手动”"));
    EXPECT_EQ(registerPage->grid()->contextMenu(), menu);

    // Logged out, logged in, partly withdrawn by "关闭" of a later login dialog (the operator
    // stays, "删除用户" is disabled), and a failed attempt after an earlier success.
    const struct {
        const char* state;
        QString name;
        bool deleteEnabled;
        bool expected;
    } states[] = {
        {"logged out", QString(), false, false},
        {"logged in", QStringLiteral("张三"), true, true},
        {"partly withdrawn", QStringLiteral("张三"), false, false},
        {"operator cleared, button still enabled", QString(), true, false},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        currentOperator = s.name;
        get<QPushButton>(names::deleteRegisterButton)->setEnabled(s.deleteEnabled);
        menu->popup(QPoint(0, 0));
        EXPECT_EQ(remove->isEnabled(), s.expected);
        EXPECT_EQ(manual->isEnabled(), s.expected);
        menu->hide();
    }
}

TEST_F(RegisterPageTest, MenuDeleteAndButtonsRunTheirCommands)
{
    insert({{QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("a"), 0}});
    registerPage->refresh();
    registerPage->contextMenu()->findChild<QAction*>(names::registerDeleteAction)->trigger();
    EXPECT_EQ(shownTexts(), QStringList{"询问/是否要删除:P1,甲吗？"});
    EXPECT_TRUE(table().isEmpty());

    // A click on a data cell fills the panel.
    insert({{QStringLiteral("P2"), QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("b"), 1}});
    registerPage->refresh();
    get<QCheckBox>(names::generateNumberCheck)->setChecked(false);
    edit(names::platformNumberEdit)->setText(QStringLiteral("typed"));
    showPage();
    DataGrid* grid = registerPage->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 2)).center());
    EXPECT_EQ(panel(), QStringLiteral("P2|2|乙|b|ticked"));
}

} // namespace
} // namespace tevrok
