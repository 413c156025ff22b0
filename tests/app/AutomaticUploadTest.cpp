// The daily automatic upload end to end: a temporary installation with the schedule on, a
// SQLite billing database and a platform on 127.0.0.1. The clock is set by the test; the
// upload's own pauses (5 s, then 1 s between rows) are real.
#include "TestInstallation.h"
#include "WindowChild.h"
#include "app/MainWindow.h"
#include "app/StatusPanels.h"
#include "app/WindowAssembly.h"
#include "data/SqlDialect.h"
#include "fixtures/BillingDatabase.h"
#include "fixtures/RecordingPlatform.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "log/ActivityLog.h"
#include "platform/Termination.h"
#include "schedule/ScheduleWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include <gtest/gtest.h>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::billingDatabase;
using testing::BillingTable;
using testing::child;
using testing::RecordingPlatform;
using testing::ScriptedDialogs;
using testing::SettableClock;
using testing::TestInstallation;

// The test drives the schedule by hand: everySecond() arms the trigger near the set time and
// uploadTriggered() runs the upload to its end. What the platform received, the send log table and
// the day's log file are compared only after the window is gone.
TEST(AutomaticUpload, TheReadingsOfTheLastFiveDaysArePostedOneASecondAndRecorded)
{
    TestInstallation installation;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", installation.folder().toUtf8()); // the shortcut stays in the test's folder
    ScriptedDialogs dialogs;
    SettableClock clock(QDateTime(QDate(2023, 12, 19), QTime(7, 59, 55)));

    // Made before the database, because the address it reports goes into the settings row inserted
    // below.
    RecordingPlatform platform;

    const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
    // The rows sit on both sides of each selection rule. With the clock on 19 December, the
    // reading of 14 December 08:30:15 is taken and the one of 13 December 23:59:59 is not.
    // Customer 003 has a recent reading but autobit 0. A reading's first value matches a
    // customer's tzh, so the reading of 001 is posted under stationNo 0012001. Two posts remain.
    installation.execute(billingDatabase(
        {BillingTable::InstallationRecord, BillingTable::Readings, BillingTable::Customers},
        QStringList{sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable()} +
            sql.createSendLogIndexes() +
            QStringList{
                QStringLiteral("insert into qarvo_ values ('%1', 'key-1', '0012')").arg(platform.reportingAddress()),
                "insert into sf_sb_ values ('甲水务', '2023')",
                "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('0012001', '001', '甲', '一路', 1)",
                "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('0012002', '002', '乙', '二路', 1)",
                "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit, zs) values ('0012003', '003', '丙', "
                "'三路', 0, 9)",
                "insert into sf_yhsf values ('001', 356, 12, '2023-12-14 08:30:15', 5)", // five days back: in
                "insert into sf_yhsf values ('002', 420, 7, '2023-12-19 06:00:00', 5)",
                "insert into sf_yhsf values ('001', 300, 9, '2023-12-13 23:59:59', 5)",   // six days back: out
                "insert into sf_yhsf values ('003', 10, 1, '2023-12-18 10:00:00', 5)"})); // a manual customer: out
    // Must exist before the window is built: it names the database file created above, switches
    // the schedule on and sets it to 08:00:00.
    installation.write("tumbel.ini", "[option]\r\nmydata=billing.db\r\nmy=srv\r\ndsopen=1\r\ndstime=08:00:00\r\n"
                                     "[tevrok]\r\nprovider=sqlite\r\n");

    {
        // The window lives in an inner scope, so it is destroyed before HOME is put back and the
        // results are read.
        MainWindow window(installation.executable());
        child<QTimer>(window, names::initialisationTimer)
            ->stop(); // start-up initialisation is run by the upload itself here
        // Starts on another page than the first; otherwise the check for page 0 below would pass
        // without any switch.
        child<QTabWidget>(window, names::pages)->setCurrentIndex(2);

        window.everySecond(); // 07:59:55: not yet
        EXPECT_FALSE(window.assembly().schedule().uploadTrigger().isActive());
        // One second decides: five seconds before 08:00:00 the trigger is still off, four seconds
        // before it is armed.
        clock.advance(1000);
        window.everySecond(); // 07:59:56: the page comes to the front and the upload is armed
        EXPECT_EQ(child<QTabWidget>(window, names::pages)->currentIndex(), 0);
        EXPECT_TRUE(window.assembly().schedule().uploadTrigger().isActive());

        clock.advance(10000);
        window.uploadTriggered(); // 08:00:06, when the armed upload trigger fires
        EXPECT_FALSE(window.assembly().schedule().uploadTrigger().isActive());
        // Both parts of the title come from the sf_sb_ row: the name and the year 2023.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("甲水务dezaviz 【2023】"));
        // The outcome stays in the result panel until the next run.
        const QString outcome = window.statusPanels().resultText();
        // Only the beginning up to the minute and the end of the text are compared, which leaves
        // the seconds of the finishing time open.
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("自动上传完成 08:00:"))) << outcome.toStdString();
        EXPECT_TRUE(outcome.endsWith(QStringLiteral("：已送达 2 条，未送达 0 条，被拒绝 0 条")))
            << outcome.toStdString();
        EXPECT_FALSE(window.statusPanels().resultWarns());
        // Has to happen while the window still exists: the day's file is read further down and
        // must hold the lines of this run.
        window.saveLog();
    }
    qputenv("HOME", home);

    const auto requests = platform.requests();
    // Stops the test on a wrong count, since the lines below index the first and second request
    // directly.
    ASSERT_EQ(requests.size(), 2u);
    // The body is compared as exact text: volume is an unquoted number, a space follows each colon
    // and none follows a comma. The reading's third value, 12 here, is not sent.
    EXPECT_EQ(requests[0].body, R"({"volume": 356,"stationNo": "0012001","readTime": "2023-12-14 08:30:15"})");
    EXPECT_EQ(requests[1].body, R"({"volume": 420,"stationNo": "0012002","readTime": "2023-12-19 06:00:00"})");
    for (const auto& request : requests) {
        // The key is the second value of the settings row inserted above.
        EXPECT_EQ(request.headers.find("apikey")->second, "key-1");
        EXPECT_EQ(request.headers.find("Content-Type")->second, "Application/json;charset=UTF-8");
        EXPECT_EQ(request.headers.find("User-Agent")->second, "PostmanRuntime/7.32.2");
        EXPECT_EQ(request.headers.find("Accept-Encoding")->second, "gzip, deflate,br");
    }
    const QString answer = RecordingPlatform::answer;
    // Each post leaves one row holding the body as sent and the platform's answer. Ordering by xh
    // gives the rows in sending order.
    EXPECT_EQ(installation.rows(QStringLiteral("select sendjson, returnjson from qarvo_sendlog order by xh")),
              QList<QStringList>({{QString::fromStdString(requests[0].body), answer},
                                  {QString::fromStdString(requests[1].body), answer}}));

    // The day's file, after the empty line of the start.
    QStringList lines = QString::fromUtf8(installation.read(QStringLiteral("log/20231219_qarvo.log")))
                            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList texts;
    // Cuts off as many characters as a time stamp has, 23, so the times are not compared. The
    // space after the stamp stays, which is why each expected text begins with one.
    for (const QString& line : lines)
        texts << line.mid(QStringLiteral("2023-12-19 08:00:06.000").size());
    // The order matters as much as the texts: the number of selected readings comes before the
    // first post, and each body is followed by its own answer.
    const QStringList expected{QStringLiteral(" 定时上报时间：08:00:00"),
                               QStringLiteral(" 成功连接到数据源：srv,billing.db"), // the send log's page
                               QStringLiteral(" --- 准备自动上传..."),
                               QStringLiteral(" 开始自动上传"),
                               QStringLiteral(" 可上传记录：2"),
                               QStringLiteral(" --- 数据：") + QString::fromStdString(requests[0].body),
                               QStringLiteral(" --- 结果：") + answer,
                               QStringLiteral(" --- 数据：") + QString::fromStdString(requests[1].body),
                               QStringLiteral(" --- 结果：") + answer,
                               QStringLiteral(" 结束自动上传")};
    // Joined into one string, so a failure prints both logs whole instead of two lists that differ
    // somewhere.
    EXPECT_EQ(texts.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
} // namespace tevrok

namespace tevrok {
namespace {

// A selection that fails (here the billing table is gone) ends the unattended run with a line
// of the day's log and the reason in the result panel, never a box waiting for somebody.
TEST(AutomaticUpload, AFailedSelectionIsSaidInTheLogAndTheResultPanelWithoutABox)
{
    TestInstallation installation;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", installation.folder().toUtf8());
    ScriptedDialogs dialogs;
    // Already past the set time; this test calls uploadTriggered() directly and needs no tick to
    // arm anything.
    SettableClock clock(QDateTime(QDate(2023, 12, 19), QTime(8, 0, 6)));
    const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
    // The readings table is left out while the customers stay, so the selection is the step that
    // fails.
    installation.execute(billingDatabase({BillingTable::InstallationRecord, BillingTable::Customers},
                                         {sql.createSettingsTable(), sql.createRegisterTable(),
                                          sql.createSendLogTable(), "insert into sf_sb_ values ('甲水务', '2023')"}));
    installation.write("tumbel.ini", "[option]\r\nmydata=billing.db\r\nmy=srv\r\ndsopen=1\r\ndstime=08:00:00\r\n"
                                     "[tevrok]\r\nprovider=sqlite\r\n");
    {
        MainWindow window(installation.executable());
        child<QTimer>(window, names::initialisationTimer)->stop();
        window.uploadTriggered();
        const QString outcome = window.statusPanels().resultText();
        EXPECT_TRUE(outcome.startsWith(QStringLiteral("自动上传中止 08:00:"))) << outcome.toStdString();
        EXPECT_TRUE(outcome.contains(QStringLiteral("（无法选出上传记录："))) << outcome.toStdString();
        // The missing table's name has to reach the panel, so the reason shown must carry the
        // cause and not just say that the selection failed.
        EXPECT_TRUE(outcome.contains(QStringLiteral("sf_yhsf"))) << outcome.toStdString();
        EXPECT_TRUE(window.statusPanels().resultWarns());
        QStringList errors;
        for (const QString& line : window.activityLog().lines())
            if (line.contains(QStringLiteral(" --- 出错：无法选出上传记录：")))
                errors << line;
        // Exactly one line: the failure is logged, and not a second time on the way out.
        EXPECT_EQ(errors.size(), 1) << window.activityLog().lines().join('\n').toStdString();
        // The closing line that ends a completed run in the first test must be absent after an
        // aborted one.
        EXPECT_TRUE(window.activityLog().lines().filter(QStringLiteral(" 结束自动上传")).isEmpty());
    }
    qputenv("HOME", home);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.value(0).text.toStdString();
}

// A platform that does not answer pauses the upload: the result panel says until when, the close
// question says that the upload pauses, and OK ends the pause at once and then the program.
TEST(AutomaticUpload, ThePauseIsShownAndOkToTheCloseQuestionEndsItAtOnce)
{
    // Declared first and so destroyed last, after the window. The destructor also runs when an
    // ASSERT leaves the test early, so a requested termination does not carry over into the next
    // test.
    struct TerminationReset {
        ~TerminationReset() { platform::Termination::reset(); }
    } reset;
    TestInstallation installation;
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", installation.folder().toUtf8());
    ScriptedDialogs dialogs;
    SettableClock clock(QDateTime(QDate(2023, 12, 19), QTime(8, 0, 6)));
    const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
    QStringList rows{sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable(),
                     "insert into qarvo_ values ('http://127.0.0.1:9/', 'key-1', '0012')",
                     "insert into sf_sb_ values ('甲水务', '2023')"};
    // Each customer gets one reading within the last five days. For i = 1 the number fills both
    // places of the first text, giving stationNo 0012001 and tzh 001.
    for (int i = 1; i <= 3; ++i) {
        rows << QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('001200%1', '00%1', "
                               "'甲', '一路', 1)")
                    .arg(i);
        rows << QStringLiteral("insert into sf_yhsf values ('00%1', 356, 12, '2023-12-18 08:30:15', 5)").arg(i);
    }
    installation.execute(
        billingDatabase({BillingTable::InstallationRecord, BillingTable::Readings, BillingTable::Customers}, rows));
    // The pause must be much longer than the 5000 ms allowed below; otherwise one that simply ran
    // out would look like one ended by OK.
    installation.write("tumbel.ini", "[option]\r\nmydata=billing.db\r\nmy=srv\r\ndsopen=1\r\ndstime=08:00:00\r\n"
                                     "[tevrok]\r\nprovider=sqlite\r\nresumepause=60\r\nsendinterval=100\r\n");
    {
        MainWindow window(installation.executable());
        window.show();
        child<QTimer>(window, names::initialisationTimer)->stop();
        window.runInitialisation(); // reads the pause from tumbel.ini
        int posts = 0;
        // Replaces the real sending. Returning false with the answer left untouched makes every
        // attempt a silent one, and the counter shows how many were made.
        window.core().setTransport([&](const QString&, const QString&, QString&, QIODevice&, int&) {
            ++posts;
            return false;
        });
        QString duringPause;
        QElapsedTimer sinceClose;
        // Starts as true, so the later check for false proves that close() was really called and
        // refused.
        bool closed = true;
        // Three silent readings of four attempts each, then the pause's first second.
        QTimer watch;
        watch.setInterval(200);
        // uploadTriggered() does not return until the run is over, so the close has to come from a
        // timer that fires while the upload waits.
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            // Acts once, and only when all 12 attempts are made and the panel shows the pause. A
            // valid sinceClose marks that the close has already been tried.
            if (posts < 12 || sinceClose.isValid() ||
                !window.statusPanels().resultText().contains(QStringLiteral("暂停至")))
                return;
            duringPause = window.statusPanels().resultText();
            // Started before close(), so a tick arriving while the question is open finds it valid
            // and does not ask again.
            sinceClose.start();
            closed = window.close();
        });
        watch.start();
        window.uploadTriggered();
        watch.stop();

        EXPECT_TRUE(duringPause.startsWith(QStringLiteral("自动上传：3/3，平台没有回答，暂停至 08:0")))
            << duringPause.toStdString();
        ASSERT_TRUE(sinceClose.isValid()) << "no pause seen; posts: " << posts;
        // Read after uploadTriggered() has returned, so it covers the whole time from the close
        // attempt to the end of the run.
        EXPECT_LT(sinceClose.elapsed(), 5000) << "the pause went on after OK";
        // The close event is refused even though the answer was OK, because the upload is still
        // running beneath it. The program's end is carried out by endWhenRequested() below.
        EXPECT_FALSE(closed);
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("退出程序吗？"));
        EXPECT_TRUE(dialogs.shown.back().informativeText.startsWith(
            QStringLiteral("自动上传因平台没有回答而暂停，已发送 3/3 条，将于 08:0")))
            << dialogs.shown.back().informativeText.toStdString();
        // Three readings with four attempts each make 12; one more would mean that sending resumed
        // after the pause was cut short.
        EXPECT_EQ(posts, 12) << "a report went out after OK";
        EXPECT_TRUE(window.assembly().endWhenRequested());
        EXPECT_EQ(window.activityLog().lines().filter(QStringLiteral(" --- 程序正在结束，停止自动上传")).size(), 1);
    }
    qputenv("HOME", home);
}

} // namespace
} // namespace tevrok
