// Start-up initialisation on a SQLite billing database: the title, the shortcut, the settings
// row and the program's tables.
#include "TestInstallation.h"
#include "WindowChild.h"
#include "app/MainWindow.h"
#include "data/Connection.h"
#include "data/PendingSendLog.h"
#include "data/SqlDialect.h"
#include "fixtures/BillingDatabase.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "log/ActivityLog.h"
#include "widgets/ErrorDisplay.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::billingDatabase;
using testing::BillingTable;
using testing::child;
using testing::ScriptedDialogs;
using testing::SettableClock;
using testing::TestInstallation;

// The address expected in the web column of a settings row that initialisation inserts itself; the
// tests compare both the table and the address edit with it.
const QString defaultAddress = QStringLiteral("http://127.0.0.1:9990/waterConservation/useWater/");

// A folder with a billing database (sf_sb_ with the given rows) and a tumbel.ini that names it.
class Initialisation : public ::testing::Test {
protected:
    // The old HOME is read in the initialiser list, before the body replaces it, and the
    // destructor puts it back for the tests that follow in the same process.
    Initialisation() : home_(qgetenv("HOME"))
    {
        // The shortcut goes to the desktop folder under HOME: keep it inside the test's folder.
        qputenv("HOME", installation.folder().toUtf8());
        // Made here so that the later checks look into a folder that exists and is empty at first.
        QDir(installation.folder()).mkpath(QStringLiteral("Desktop"));
        // mydata names the database file in this folder and my the server; both come back in the
        // connection's log line as "srv,billing.db".
        installation.write("tumbel.ini", "[option]\r\nmydata=billing.db\r\nmy=srv\r\n[tevrok]\r\nprovider=sqlite\r\n");
    }
    ~Initialisation() override { qputenv("HOME", home_); }

    void run(const QStringList& statements) { installation.execute(statements); }
    // Each inner list is one row with its cells as text, so a count of one is compared as {{"1"}}.
    QList<QStringList> rows(const QString& select) { return installation.rows(select); }
    // The log's lines after the empty line and the schedule line of window creation.
    static QStringList linesAfterCreation(MainWindow& window) { return window.activityLog().lines().mid(2); }

    // A test's window is a local of the test body, so it is gone before these members are
    // destroyed.
    TestInstallation installation;
    SettableClock clock{QDateTime(QDate(2023, 12, 19), QTime(8, 5, 3, 42))};
    ScriptedDialogs dialogs;

private:
    QByteArray home_;
};

// The clock's time as the log writes it: the 42 milliseconds are padded to three digits, giving
// ".042".
const QString stamp = QStringLiteral("2023-12-19 08:05:03.042");

// Runs initialisation twice on one window: the first run has to build what is absent, the second
// has to leave it as it is.
TEST_F(Initialisation, FirstStartCreatesTheTablesInOrderAndShowsTheNewSettingsRow)
{
    // The record's name and year become parts of the window title, and the name also begins the
    // shortcut's file name.
    run(billingDatabase({BillingTable::InstallationRecord}, {"insert into sf_sb_ values ('甲水务', '2023')"}));
    MainWindow window(installation.executable());
    // Text typed beforehand would stay in the edits if the run only inserted the row without
    // reading it back; 9999 has to give way to 0000.
    testing::child<QLineEdit>(window, names::apiKeyEdit)->setText(QStringLiteral("typed, not saved"));
    testing::child<QLineEdit>(window, names::companyCodeEdit)->setText(QStringLiteral("9999"));
    window.runInitialisation();

    // The timer is running once the window is created, so finding it stopped here is the work of
    // the run.
    EXPECT_FALSE(child<QTimer>(window, names::initialisationTimer)->isActive());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("甲水务dezaviz 【2023】"));
    EXPECT_EQ(ErrorDisplay::applicationTitle(), QStringLiteral("甲水务dezaviz 【2023】"));
    // The whole list is compared, so the order counts too: the connection, the three tables, and
    // the two indexes only after the log table they belong to.
    EXPECT_EQ(
        linesAfterCreation(window),
        QStringList({stamp + QStringLiteral(" 成功连接到数据源：srv,billing.db"), stamp + QStringLiteral(" 创基础表"),
                     stamp + QStringLiteral(" 创建用户表"), stamp + QStringLiteral(" 创建日志表"),
                     stamp + QStringLiteral(" 创建日志表索引：tevrok_sendlog_sendtime"),
                     stamp + QStringLiteral(" 创建日志表索引：tevrok_sendlog_station_sendtime")}));
    // The key column is empty: the text typed into the key edit must not reach the table.
    EXPECT_EQ(rows("select web, apikey, gsid from qarvo_"), QList<QStringList>({{defaultAddress, "", "0000"}}));
    // The edits show the row just made, so the numbers generated in this session carry the
    // company code.
    EXPECT_EQ(testing::child<QLineEdit>(window, names::reportingAddressEdit)->text(), defaultAddress);
    // A null QString equals an empty one, so this asks only that the edit is empty.
    EXPECT_EQ(testing::child<QLineEdit>(window, names::apiKeyEdit)->text(), QString());
    EXPECT_EQ(testing::child<QLineEdit>(window, names::companyCodeEdit)->text(), QStringLiteral("0000"));
    EXPECT_TRUE(QFile::exists(installation.filePath(QStringLiteral("Desktop/甲水务zozudeda.desktop"))));

    // The next run finds everything in place: it loads the row and logs nothing new.
    window.runInitialisation();
    EXPECT_EQ(testing::child<QLineEdit>(window, names::reportingAddressEdit)->text(), defaultAddress);
    EXPECT_EQ(testing::child<QLineEdit>(window, names::companyCodeEdit)->text(), QStringLiteral("0000"));
    // Still the six lines of the first run: one for the connection, three for tables, two for
    // indexes.
    EXPECT_EQ(linesAfterCreation(window).size(), 6);
    EXPECT_EQ(rows("select count(*) from qarvo_"), QList<QStringList>({{"1"}}));
    // The second run must not put another shortcut beside the first.
    EXPECT_EQ(QDir(installation.filePath(QStringLiteral("Desktop"))).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Send-log rows kept back in an earlier run (the database locked, the program ended before it
// could write them) are written by the next start-up initialisation, once the table exists.
TEST_F(Initialisation, RowsKeptByAnEarlierRunAreWrittenAfterTheTables)
{
    // None of the program's tables exists yet, so the kept row can't be written until the run has
    // made qarvo_sendlog.
    run(billingDatabase({BillingTable::InstallationRecord}));
    QDir(installation.folder()).mkpath(QStringLiteral("log"));
    // The inner braces hold the record's nine fields, and the last value is the time of sending.
    // It lies on the day before the clock's date, so a row stamped with the current time would
    // fail the check on sendtime.
    PendingSendLog::Row kept{{"0012345", "345", "王五", "幸福路1号", QDateTime(QDate(2023, 12, 18), QTime(9, 0, 0)),
                              "120", "3", R"({"stationNo":"0012345"})", R"({"code":200})"},
                             QDateTime(QDate(2023, 12, 18), QTime(23, 59, 59))};
    // This temporary object is gone before the window exists, so the row can reach the new run
    // only through the log folder.
    PendingSendLog(installation.filePath(QStringLiteral("log"))).add(kept);

    MainWindow window(installation.executable());
    window.runInitialisation();
    // After the connection's line, the three tables' and the two indexes'.
    EXPECT_EQ(linesAfterCreation(window).mid(6),
              QStringList{stamp + QStringLiteral(" --- 补记发送记录：平台编号 0012345")});
    EXPECT_EQ(rows("select stationNo, readTime, sendjson, returnjson, sendtime from qarvo_sendlog"),
              QList<QStringList>({{"0012345", "2023-12-18 09:00:00", R"({"stationNo":"0012345"})", R"({"code":200})",
                                   "2023-12-18 23:59:59"}}));
    // A fresh object reads the folder again: the written row must have left it, or the next start
    // would write it a second time.
    EXPECT_TRUE(PendingSendLog(installation.filePath(QStringLiteral("log"))).rows().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// All tables are there but the settings table holds no row, so the run has to insert the default
// one and show it without creating anything.
TEST_F(Initialisation, AnEmptySettingsTableGetsTheDefaultRowShownAtOnce)
{
    // The send log is built with the program's own SQL for SQLite, indexes included, so the run
    // finds it complete and the connection's line stays the only one in the log.
    const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
    run(billingDatabase({BillingTable::InstallationRecord},
                        QStringList{"create table qarvo_ (web varchar(500), apikey varchar(50), gsid varchar(10))",
                                    "create table qarvo_yhinfo (stationNo varchar(50))", sql.createSendLogTable()} +
                            sql.createSendLogIndexes()));
    MainWindow window(installation.executable());
    window.runInitialisation();
    // sf_sb_ has no record here, which leaves the name and year parts of the title empty.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("dezaviz 【】"));
    EXPECT_EQ(testing::child<QLineEdit>(window, names::companyCodeEdit)->text(), QStringLiteral("0000"));
    EXPECT_EQ(testing::child<QLineEdit>(window, names::apiKeyEdit)->text(), QString());
    EXPECT_EQ(linesAfterCreation(window), QStringList({stamp + QStringLiteral(" 成功连接到数据源：srv,billing.db")}));
    EXPECT_EQ(rows("select web, apikey, gsid from qarvo_"), QList<QStringList>({{defaultAddress, "", "0000"}}));
}

TEST_F(Initialisation, StoredSettingsReplaceWhatWasTypedButNotSaved)
{
    // The register and log tables have one column each, since the test looks only at the settings
    // shown in the edits.
    run(billingDatabase({BillingTable::InstallationRecord},
                        {"create table qarvo_ (web varchar(500), apikey varchar(50), gsid varchar(10))",
                         "insert into qarvo_ values ('http://platform.example/api/', 'key-1', '0012')",
                         "create table qarvo_yhinfo (stationNo varchar(50))",
                         "create table qarvo_sendlog (xh integer)"}));
    MainWindow window(installation.executable());
    testing::child<QLineEdit>(window, names::companyCodeEdit)->setText(QStringLiteral("9999"));
    window.runInitialisation();
    EXPECT_EQ(testing::child<QLineEdit>(window, names::reportingAddressEdit)->text(),
              QStringLiteral("http://platform.example/api/"));
    EXPECT_EQ(testing::child<QLineEdit>(window, names::apiKeyEdit)->text(), QStringLiteral("key-1"));
    // The code is text, not a number: the leading zeros of 0012 must survive.
    EXPECT_EQ(testing::child<QLineEdit>(window, names::companyCodeEdit)->text(), QStringLiteral("0012"));
}

// The unguarded steps: an error ends the run with nothing created and the title unchanged.
TEST_F(Initialisation, ADatabaseThatCannotBeReadStopsTheRunBeforeAnythingIsCreated)
{
    struct Case {
        const char* name;
        QStringList statements; // empty: no database file at all
    };
    for (const Case& c :
         {Case{"no database file", {}}, Case{"not a billing database", {"create table other (x int)"}}}) {
        // Both cases share the fixture's folder, so a database file that is already there has to
        // go first.
        QFile::remove(installation.filePath(QStringLiteral("billing.db")));
        if (!c.statements.isEmpty())
            run(c.statements);
        MainWindow window(installation.executable());
        EXPECT_THROW(window.runInitialisation(), std::exception) << c.name;
        // The title is still the one from window creation, without the brackets that a completed
        // run adds.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("dezaviz")) << c.name;
        // The timer is off even though the run threw, so a failing start isn't repeated at each
        // interval.
        EXPECT_FALSE(child<QTimer>(window, names::initialisationTimer)->isActive()) << c.name;
        EXPECT_TRUE(QDir(installation.filePath(QStringLiteral("Desktop"))).isEmpty()) << c.name;
        // In a like pattern the underscore stands for one arbitrary character, so this finds
        // qarvo_ as well as longer names such as qarvo_sendlog. Where there was no file, the check
        // is instead that connecting has not made one, as SQLite does by default for a path that
        // doesn't exist.
        if (!c.statements.isEmpty())
            EXPECT_EQ(rows("select count(*) from sqlite_master where name like 'qarvo_%'"), QList<QStringList>({{"0"}}))
                << c.name;
        else
            EXPECT_FALSE(QFile::exists(installation.filePath(QStringLiteral("billing.db")))) << c.name;
    }
}

} // namespace
} // namespace tevrok
