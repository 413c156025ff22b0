// The upload page on a SQLite billing database: the selection in both modes and the sends.
#include "pages/upload/UploadPage.h"
#include "TestInstallation.h"
#include "WindowChild.h"
#include "app/MainWindow.h"
#include "app/StatusPanels.h"
#include "app/WindowAssembly.h"
#include "core/ProgramCore.h"
#include "data/SqlDialect.h"
#include "fixtures/BillingDatabase.h"
#include "fixtures/ScriptedDialogs.h"
#include "fixtures/SettableClock.h"
#include "fixtures/WidgetNames.h"
#include "log/ActivityLog.h"
#include "platform/Termination.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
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

// A window whose posts never leave the process: each report is noted and answered "ok". A
// test may act in the middle of a post, as a click handled during the send's waits would.
class UploadWindow : public MainWindow {
public:
    explicit UploadWindow(const QString& executable) : MainWindow(executable)
    {
        // Start-up initialisation would otherwise run inside a send's waits; it is not what
        // these tests are about.
        child<QTimer>(*this, names::initialisationTimer)->stop();
        core().setTransport([this](const QString&, const QString&, QString& responseText, QIODevice& jsonToSend,
                                   int& status) { return post(responseText, jsonToSend, status); });
    }

    bool post(QString& responseText, QIODevice& jsonToSend, int& status)
    {
        const QJsonObject report = QJsonDocument::fromJson(jsonToSend.readAll()).object();
        posted << report.value(QStringLiteral("stationNo")).toString();
        heldBackDuringSend << !child<QPushButton>(*this, names::selectButton)->isEnabled();
        continuousOffered << child<QPushButton>(*this, names::continuousSendButton)->isEnabled();
        if (duringPost)
            duringPost(static_cast<int>(posted.size()));
        if (failures > 0) {
            --failures;
            return false;
        }
        responseText = QStringLiteral("ok");
        status = 200;
        if (answering)
            std::tie(status, responseText) = answering(posted.size());
        return true;
    }

    QStringList posted;
    int failures = 0; // the next posts that fail
    // One entry for each post, in step with the posted list: true if Button3 was disabled at that
    // moment.
    QList<bool> heldBackDuringSend;
    QList<bool> continuousOffered; // "连续发送" was enabled during the post
    std::function<void(int posts)> duringPost;
    // The status and body of the answer to the posts-th report, where not "ok" with 200.
    std::function<std::pair<int, QString>(int posts)> answering;
};

class UploadPage : public ::testing::Test {
protected:
    // The settings and the tables exist before a test creates its window. The file the statements
    // create is the billing.db named by mydata. The register and send-log tables come from the
    // program's own SQLite statements, so the tests hold no second copy of their columns.
    UploadPage()
    {
        installation.write("tumbel.ini", "[option]\r\nmydata=billing.db\r\nmy=srv\r\n[tevrok]\r\nprovider=sqlite\r\n");
        const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
        run(billingDatabase({BillingTable::Readings, BillingTable::Customers},
                            {sql.createRegisterTable(), sql.createSendLogTable()}));
    }

    void run(const QStringList& statements) { installation.execute(statements); }
    // Reads one field of each row through the window's own data set, which moves its cursor, and
    // puts the cursor back afterwards. Without that, a check in the middle of a test would change
    // which row is sent next. An empty result can mean a closed list as well as one without rows.
    static QStringList listed(MainWindow& window, const QString& field)
    {
        QStringList values;
        DataSet& list = window.core().uploadQuery();
        if (!list.isOpen())
            return values;
        const int at = list.recNo();
        for (list.first(); !list.eof(); list.next())
            values << list.text(field);
        // Record numbers start at 1, so there is a row to return to only if the number is above
        // zero.
        if (at > 0)
            list.moveTo(at);
        return values;
    }
    // Ten manual customers M01..M10.
    void tenManualRows()
    {
        QStringList rows;
        // The rows go in from M10 down to M01, so a list in insertion order would be upside down;
        // tests that move to row 5 and expect M05 depend on the sorting. The number is padded to
        // two digits because M10 would otherwise sort before M2 as text. Readings run from 101 to
        // 110.
        for (int i = 10; i >= 1; --i)
            rows << QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit, zs, sl, cbrq) values "
                                   "('M%1', 't%1', 'name', 'addr', 0, %2, 1, '2023-12-18 00:00:00')")
                        .arg(i, 2, 10, QLatin1Char('0'))
                        .arg(100 + i);
        run(rows);
    }
    QStringList completionLines(MainWindow& window)
    {
        QStringList lines;
        // Lines are matched by their ending because each begins with its time stamp.
        for (const QString& line : window.activityLog().lines())
            if (line.endsWith(QStringLiteral("--- 连续发送完成")))
                lines << line;
        return lines;
    }

    TestInstallation installation;
    // The expected stamps and the date pickers' starting values come from this moment.
    SettableClock clock{QDateTime(QDate(2023, 12, 19), QTime(8, 5, 3, 42))};
    ScriptedDialogs dialogs;
};

TEST_F(UploadPage, AutomaticModeSelectsTheHalfOpenDateWindowOfChargedReadings)
{
    run({"insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('A1', '001', '甲', '一路', 1)",
         "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('M1', '002', '乙', '二路', 0)",
         "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('N1', '003', '丙', '三路', NULL)",
         // the start date's midnight is in, the midnight after the end date is out
         "insert into sf_yhsf values ('001', 10, 1, '2023-12-17 00:00:00', 5)",
         "insert into sf_yhsf values ('001', 11, 1, '2023-12-19 23:59:59', 5)",
         "insert into sf_yhsf values ('001', 12, 1, '2023-12-20 00:00:00', 5)",
         "insert into sf_yhsf values ('001', 13, 1, '2023-12-16 23:59:59', 5)",
         // not charged
         "insert into sf_yhsf values ('001', 14, 1, '2023-12-18 10:00:00', 0)",
         "insert into sf_yhsf values ('001', 15, 1, '2023-12-18 11:00:00', -3)",
         // the same reading in both billing tables is listed once; empty reading and volume are 0
         "insert into sf_yhsf values ('001', NULL, NULL, '2023-12-18 12:00:00', 5)",
         "insert into sf_yh values ('001', '甲', '一路', NULL, NULL, '2023-12-18 12:00:00', 5)",
         // manual and unflagged customers are never in the automatic list
         "insert into sf_yhsf values ('002', 20, 1, '2023-12-18 10:00:00', 5)",
         "insert into sf_yhsf values ('003', 30, 1, '2023-12-18 10:00:00', 5)"});
    UploadWindow window(installation.executable());
    child<QDateEdit>(window, names::startDate)->setDate(QDate(2023, 12, 17));
    child<QDateEdit>(window, names::endDate)->setDate(QDate(2023, 12, 19));
    window.uploadPage().select();

    QStringList readings = listed(window, QStringLiteral("zs"));
    readings.sort();
    EXPECT_EQ(readings, QStringList({"0", "10", "11"}));
    EXPECT_EQ(listed(window, QStringLiteral("hm")), QStringList({"甲", "甲", "甲"}));
    EXPECT_TRUE(child<QPushButton>(window, names::continuousSendButton)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window, names::sendCurrentButton)->isEnabled());
    EXPECT_EQ(child<DataGrid>(window, names::uploadGrid)->footerText(1), QStringLiteral("3"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(UploadPage, ManualModeListsManualRowsByPlatformNumberAndGreysOutTheDates)
{
    run({"insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('B2', '002', '乙', '二路', 0)",
         "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('A1', '001', '甲', '一路', 0)",
         "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('C3', '003', '丙', '三路', 1)"});
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    EXPECT_FALSE(child<QGroupBox>(window, names::dateRangeGroup)->isEnabled());
    EXPECT_EQ(listed(window, QStringLiteral("stationNo")), QStringList({"A1", "B2"}));

    child<QRadioButton>(window, names::automaticMode)->click();
    EXPECT_TRUE(child<QGroupBox>(window, names::dateRangeGroup)->isEnabled());
    EXPECT_TRUE(listed(window, QStringLiteral("stationNo")).isEmpty());
    EXPECT_FALSE(child<QPushButton>(window, names::continuousSendButton)->isEnabled());
}

// A reversed date window lists nothing and no box warns of it: the result panel says why the list
// is empty, and nothing ever waits for an answer, the automatic upload's own selection least.
TEST_F(UploadPage, AStartAfterTheEndIsSaidInTheResultPanelWithoutABox)
{
    run({"insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('A1', '001', '甲', '一路', 1)",
         "insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('M1', '002', '乙', '二路', 0)",
         "insert into sf_yhsf values ('001', 10, 1, '2023-12-15 10:00:00', 5)"});
    UploadWindow window(installation.executable());
    auto shown = [&] {
        QStringList texts;
        for (const auto& box : dialogs.shown)
            texts << box.caption + QLatin1Char('/') + box.text;
        dialogs.shown.clear();
        return texts;
    };
    shown();
    child<QDateEdit>(window, names::startDate)->setDate(QDate(2023, 12, 16));
    child<QDateEdit>(window, names::endDate)->setDate(QDate(2023, 12, 15));
    child<QPushButton>(window, names::selectButton)->click();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(child<QLabel>(window, names::resultPanel)->text(), QStringLiteral("开始日期晚于结束日期，列表为空"));
    EXPECT_TRUE(listed(window, QStringLiteral("stationNo")).isEmpty());
    EXPECT_FALSE(child<QPushButton>(window, names::continuousSendButton)->isEnabled());

    // The manual list has no date window.
    child<QRadioButton>(window, names::manualMode)->click();
    EXPECT_EQ(listed(window, QStringLiteral("stationNo")), QStringList{"M1"});
    EXPECT_TRUE(shown().isEmpty());

    // The automatic upload's own selection never waits for an answer.
    child<QDateEdit>(window, names::endDate)->setDate(QDate(2023, 12, 10));
    window.uploadPage().selectCandidates(QDate(2023, 12, 14));
    EXPECT_TRUE(child<QRadioButton>(window, names::automaticMode)->isChecked());
    EXPECT_TRUE(child<QGroupBox>(window, names::dateRangeGroup)->isEnabled());
    EXPECT_TRUE(shown().isEmpty());

    // Start and end on the same day is a window of one day.
    child<QDateEdit>(window, names::startDate)->setDate(QDate(2023, 12, 15));
    child<QDateEdit>(window, names::endDate)->setDate(QDate(2023, 12, 15));
    child<QPushButton>(window, names::selectButton)->click();
    EXPECT_EQ(listed(window, QStringLiteral("stationNo")), QStringList{"A1"});
    EXPECT_TRUE(shown().isEmpty());
}

// The selection logs nothing and shows no box; the result panel says why the list is empty.
TEST_F(UploadPage, AFailingStatementIsSwallowedWithTheListClosedAndSaidInTheResultPanel)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    ASSERT_TRUE(child<QPushButton>(window, names::continuousSendButton)->isEnabled());
    const qsizetype lines = window.activityLog().lines().size();
    run({"drop table qarvo_yhinfo"});
    window.uploadPage().select();
    EXPECT_FALSE(window.core().uploadQuery().isOpen());
    EXPECT_FALSE(child<QPushButton>(window, names::continuousSendButton)->isEnabled());
    EXPECT_EQ(child<DataGrid>(window, names::uploadGrid)->rowCount(), 0);
    EXPECT_EQ(window.activityLog().lines().size(), lines);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    const QString said = window.statusPanels().resultText();
    EXPECT_TRUE(said.startsWith(QStringLiteral("组织数据失败："))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("qarvo_yhinfo"))) << said.toStdString();
    EXPECT_TRUE(window.statusPanels().resultWarns());
}

TEST_F(UploadPage, ContinuousSendFromTheFifthRowReportsToTheEndOnce)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    window.core().uploadQuery().moveTo(5);
    dialogs.answer(Dialogs::Answer::Ok);
    child<QPushButton>(window, names::continuousSendButton)->click();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("询问"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("是否连续发送？"));
    EXPECT_EQ(window.posted, QStringList({"M05", "M06", "M07", "M08", "M09", "M10"}));
    EXPECT_EQ(window.heldBackDuringSend, QList<bool>(6, true));
    EXPECT_EQ(completionLines(window), QStringList({"2023-12-19 08:05:03.042--- 连续发送完成"}));
    EXPECT_EQ(child<QPushButton>(window, names::continuousSendButton)->text(), QStringLiteral("连续发送"));
    EXPECT_TRUE(child<DataGrid>(window, names::uploadGrid)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window, names::selectButton)->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(window, names::dateRangeGroup)->isEnabled())
        << "manual mode's date window stays greyed out";
}

TEST_F(UploadPage, StopDuringTheWaitAfterTheSeventhRowEndsTheRunThere)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    window.core().uploadQuery().moveTo(5);
    window.duringPost = [&](int posts) {
        if (posts == 3) // the seventh row: "停止" is handled in the wait that follows
            QTimer::singleShot(0, child<QPushButton>(window, names::continuousSendButton), &QPushButton::click);
    };
    dialogs.answer(Dialogs::Answer::Ok);
    child<QPushButton>(window, names::continuousSendButton)->click();

    EXPECT_EQ(window.posted, QStringList({"M05", "M06", "M07"}));
    EXPECT_EQ(window.core().uploadQuery().recNo(), 8);
    EXPECT_EQ(completionLines(window).size(), 2);
    EXPECT_EQ(child<QPushButton>(window, names::continuousSendButton)->text(), QStringLiteral("连续发送"));
}

// The result panel says how the last send of the page ended, in the warning colour when the
// report did not go through.
TEST_F(UploadPage, TheResultPanelSaysHowASingleSendEndedWithThePlatformsMessage)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    const struct {
        const char* name;
        int failures;
        int status;
        const char* answer;
        const char* shown;
        bool warning;
    } cases[] = {
        {"delivered", 0, 200, R"({"code":0,"msg":"成功"})", "单次发送：已送达 —— 平台：成功", false},
        {"refused", 0, 401, R"({"code":401,"msg":"apikey无效"})", "单次发送：平台拒绝（HTTP 401） —— 平台：apikey无效",
         true},
        {"not delivered", 4, 0, "", "单次发送：未送达，平台没有应答", true},
    };
    for (const auto& c : cases) {
        window.failures = c.failures;
        window.answering = [&c](int) { return std::pair{c.status, QString::fromUtf8(c.answer)}; };
        child<QPushButton>(window, names::singleSendButton)->click();
        EXPECT_EQ(child<QLabel>(window, names::resultPanel)->text(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(child<QStatusBar>(window, names::statusBar)->currentMessage(), QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(window.statusPanels().resultWarns(), c.warning) << c.name;
    }
}

// At the window's own size: once its time over the bar is up, the failure stands whole in the
// result panel beside the schedule's panels, and the focus is on "单次发送" again, where the
// next Space sends the next row instead of asking to send them all.
TEST_F(UploadPage, AFailedSingleSendStaysWholeInTheResultPanelAndTheFocusStaysOnItsButton)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    child<QRadioButton>(window, names::manualMode)->click();
    // The schedule on, as its panels then read.
    child<QTimer>(window, names::everySecondTimer)->stop();
    window.statusPanels().setText(0, QStringLiteral(" 定时上报时间：08:30:00"));
    window.statusPanels().setText(1, QStringLiteral("00:25:00秒后执行任务。"));
    auto* send = child<QPushButton>(window, names::singleSendButton);
    send->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), send);

    window.failures = 4;
    QTest::keyClick(send, Qt::Key_Space);
    ASSERT_EQ(window.posted, QStringList(4, QStringLiteral("M01")));
    EXPECT_EQ(QApplication::focusWidget(), send);
    child<QStatusBar>(window, names::statusBar)->clearMessage(); // its time over the bar is up
    QApplication::processEvents();
    auto* result = child<QLabel>(window, names::resultPanel);
    const QString text = QStringLiteral("单次发送：未送达，平台没有应答");
    EXPECT_EQ(result->text(), text);
    EXPECT_GE(result->contentsRect().width(), result->fontMetrics().horizontalAdvance(text));
    EXPECT_TRUE(result->isVisible());
    // The schedule's panels gave room, but keep their own texts whole.
    for (int i = 0; i < 2; ++i) {
        auto* panel = window.findChild<QLabel*>(QString::fromLatin1(names::statusPanelN).arg(i));
        EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text())) << i;
    }

    QTest::keyClick(send, Qt::Key_Space);
    EXPECT_EQ(window.posted.last(), QStringLiteral("M02"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the next Space asked: " << dialogs.shown.value(0).text.toStdString();
}

// A continuous send shows how far it has come while it runs, and its outcome with the time once
// it ends: the counts, and what a stop left unsent.
TEST_F(UploadPage, AContinuousSendShowsItsProgressAndThenItsOutcomeInTheResultPanel)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    window.core().uploadQuery().moveTo(5);
    QStringList progress;
    // Rows 5 to 10, one post each until the third row is refused; the fifth row's four attempts
    // (posts 5 to 8) get no answer.
    window.answering = [&](int posts) {
        if (posts == 4)
            window.failures = 4;
        return posts == 3 ? std::pair{403, QStringLiteral(R"({"msg":"禁止"})")} : std::pair{200, QStringLiteral("ok")};
    };
    window.duringPost = [&](int) { progress << window.statusPanels().resultText(); };
    dialogs.answer(Dialogs::Answer::Ok);
    child<QPushButton>(window, names::continuousSendButton)->click();
    EXPECT_EQ(progress.mid(0, 5),
              QStringList({"连续发送：0/6", "连续发送：1/6", "连续发送：2/6", "连续发送：3/6", "连续发送：4/6"}));
    EXPECT_EQ(window.statusPanels().resultText(),
              QStringLiteral("连续发送完成 08:05:03：已送达 4 条，未送达 1 条，被拒绝 1 条"));
    EXPECT_TRUE(window.statusPanels().resultWarns());

    // Stopped by the operator after the third row: all delivered, three left, nothing to warn of.
    window.core().uploadQuery().moveTo(5);
    window.answering = {};
    window.duringPost = [&](int posts) {
        if (posts == 12) // the third row of this run
            QTimer::singleShot(0, child<QPushButton>(window, names::continuousSendButton), &QPushButton::click);
    };
    dialogs.answer(Dialogs::Answer::Ok);
    child<QPushButton>(window, names::continuousSendButton)->click();
    EXPECT_EQ(
        window.statusPanels().resultText(),
        QStringLiteral("连续发送中止 08:05:03（操作员停止）：已送达 3 条，未送达 0 条，被拒绝 0 条，未发送 3 条"));
    EXPECT_FALSE(window.statusPanels().resultWarns());
}

// Closing the window while a continuous send runs: the question says what runs, OK lets the row
// under way finish and keeps the window until the program ends, Cancel lets the run go on.
TEST_F(UploadPage, ClosingDuringAContinuousSendSaysSoAndOkEndsItAfterTheRowUnderWay)
{
    struct TerminationReset {
        ~TerminationReset() { platform::Termination::reset(); }
    } reset;
    tenManualRows();
    for (const Dialogs::Answer answer : {Dialogs::Answer::Cancel, Dialogs::Answer::Ok}) {
        const bool ok = answer == Dialogs::Answer::Ok;
        platform::Termination::reset();
        dialogs.shown.clear();
        UploadWindow window(installation.executable());
        window.show();
        child<QRadioButton>(window, names::manualMode)->click();
        window.core().uploadQuery().moveTo(5);
        bool closed = true;
        window.duringPost = [&](int posts) {
            if (posts == 2) // handled in the wait after the second row
                QTimer::singleShot(0, &window, [&] { closed = window.close(); });
        };
        dialogs.answer(Dialogs::Answer::Ok); // "是否连续发送？"
        dialogs.answer(answer);
        child<QPushButton>(window, names::continuousSendButton)->click();

        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("退出程序吗？"));
        EXPECT_EQ(dialogs.shown[1].informativeText,
                  QStringLiteral("连续发送正在进行，已发送 2/6 条；退出将停止发送。"));
        EXPECT_FALSE(closed);
        EXPECT_TRUE(window.isVisible()) << "the window went before the program";
        EXPECT_EQ(window.posted.size(), ok ? 2 : 6);
        EXPECT_EQ(platform::Termination::requested(), ok);
        EXPECT_EQ(window.assembly().endWhenRequested(), ok);
        if (ok) {
            EXPECT_EQ(window.statusPanels().resultText(),
                      QStringLiteral("连续发送中止 08:05:03（程序正在结束）：已送达 2 条，未送达 0 条，被拒绝 0 条，"
                                     "未发送 4 条"));
        }
    }
}

// A report whose journal entry cannot be written does not go out, and neither does any after it:
// the single send says why, and a continuous send stops at its first row, saying so.
TEST_F(UploadPage, AReportThatCannotBeJournalledIsNotSentAndStopsAContinuousSend)
{
    tenManualRows();
    ASSERT_TRUE(QDir().mkpath(installation.filePath(QStringLiteral("log/send_journal.txt"))));
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    child<QPushButton>(window, names::singleSendButton)->click();
    EXPECT_TRUE(child<QLabel>(window, names::resultPanel)
                    ->text()
                    .startsWith(QStringLiteral("单次发送：未送达，出错：发送前无法记录，未发送：")))
        << child<QLabel>(window, names::resultPanel)->text().toStdString();

    window.core().uploadQuery().moveTo(5);
    dialogs.answer(Dialogs::Answer::Ok);
    child<QPushButton>(window, names::continuousSendButton)->click();
    EXPECT_TRUE(window.posted.isEmpty());
    EXPECT_EQ(window.core().uploadQuery().recNo(), 5) << "stopped at the row that could not go";
    const QString outcome = window.statusPanels().resultText();
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("连续发送中止 08:05:03（发送无法记录：发送前无法记录，未发送：")))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.endsWith(QStringLiteral("：已送达 0 条，未送达 1 条，被拒绝 0 条，未发送 5 条")))
        << outcome.toStdString();
    EXPECT_TRUE(window.statusPanels().resultWarns());
    int refusals = 0;
    for (const QString& line : window.activityLog().lines())
        refusals += line.contains(QStringLiteral(" --- 出错：发送前无法记录，未发送：")) ? 1 : 0;
    EXPECT_EQ(refusals, 2) << "the single send's and the continuous send's first row";
}

TEST_F(UploadPage, CancellingTheQuestionSendsNothing)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    dialogs.answer(Dialogs::Answer::Cancel);
    child<QPushButton>(window, names::continuousSendButton)->click();
    EXPECT_TRUE(window.posted.isEmpty());
    EXPECT_TRUE(completionLines(window).isEmpty());
}

TEST_F(UploadPage, SendAndAdvanceOnTheLastRowReportsItAgain)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    window.core().uploadQuery().moveTo(9);
    for (int i = 0; i < 3; ++i)
        child<QPushButton>(window, names::singleSendButton)->click();
    EXPECT_EQ(window.posted, QStringList({"M09", "M10", "M10"}));
    EXPECT_EQ(window.core().uploadQuery().recNo(), 10);
    EXPECT_EQ(child<DataGrid>(window, names::uploadGrid)->currentRow(), 9);
}

TEST_F(UploadPage, EveryGridsCopyMenuCopiesTheCurrentRowsFields)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    window.core().uploadQuery().moveTo(3);
    const struct {
        const char* name;
        const char* caption;
    } items[] = {{names::uploadCopyLedger, "台账号"},    {names::uploadCopyPlatformNumber, "平台编号"},
                 {names::uploadCopyName, "用户名"},      {names::uploadCopyAddress, "地址"},
                 {names::registerCopyLedger, " 台账号"}, {names::registerCopyPlatformNumber, "平台编号 "},
                 {names::registerCopyName, "用户名"},    {names::registerCopyAddress, "地址"},
                 {names::sendLogCopyLedger, "台账号"},   {names::sendLogCopyPlatformNumber, "平台编号"},
                 {names::sendLogCopyName, "用户名"},     {names::sendLogCopyAddress, "地址"}};
    for (const auto& item : items) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(item.name));
        ASSERT_TRUE(action) << item.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
    }
    EXPECT_EQ(child<QMenu>(window, names::uploadGridMenu)->actions().last()->text(), QStringLiteral("复制"));

    window.findChild<QAction*>(names::uploadCopyPlatformNumber)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("M03"));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("成功复制:M03"));

    // The send log was never listed: its copy fails.
    window.findChild<QAction*>(names::sendLogCopyPlatformNumber)->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("复制失败！"));
}

// The reading editor works on the upload list: an automatic upload that falls due while it is
// open waits until it closes.
TEST_F(UploadPage, AnAutomaticUploadWaitsForTheReadingEditorToClose)
{
    tenManualRows();
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    const auto uploadStarted = [&] {
        return window.activityLog().lines().join('\n').contains(QStringLiteral(" 开始自动上传"));
    };
    bool startedWhileOpen = true;
    QTimer::singleShot(0, &window, [&] {
        auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        window.uploadTriggered(); // the armed upload falls due
        startedWhileOpen = uploadStarted();
        editor->reject();
    });
    window.uploadPage().openReadingEditor();
    EXPECT_FALSE(startedWhileOpen);
    EXPECT_TRUE(uploadStarted());
    EXPECT_TRUE(child<QRadioButton>(window, names::automaticMode)->isChecked())
        << "the upload reports in automatic mode";
}

// Enter or F2 on a row of the manual list and the grid menu's "修改读数" open the reading editor,
// as the double-click does; in the automatic list none of them opens anything. Enter on a
// focused button presses it, as Space does.
TEST_F(UploadPage, EnterF2AndTheMenuOpenTheReadingEditorOnTheManualListAndEnterPressesButtons)
{
    tenManualRows();
    run({"insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('A1', '001', '甲', '一路', 1)",
         "insert into sf_yhsf values ('001', 7, 1, '2023-12-18 10:00:00', 5)"});
    UploadWindow window(installation.executable());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    DataGrid* grid = window.uploadPage().grid();
    auto* menu = child<QMenu>(window, names::uploadGridMenu);
    auto* edit = child<QAction>(window, names::uploadEditAction);
    int opened = 0;
    const auto closeEditorSoon = [&] {
        QTimer::singleShot(0, &window, [&] {
            if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++opened;
                editor->reject();
            }
        });
    };
    const struct {
        const char* name;
        std::function<void()> open;
    } ways[] = {
        {"Return", [&] { QTest::keyClick(grid, Qt::Key_Return); }},
        {"keypad Enter", [&] { QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"F2", [&] { QTest::keyClick(grid, Qt::Key_F2); }},
        {"修改读数",
         [&] {
             emit menu->aboutToShow();
             if (edit->isEnabled())
                 edit->trigger();
         }},
    };
    for (const bool manual : {true, false}) {
        child<QRadioButton>(window, manual ? names::manualMode : names::automaticMode)->click();
        ASSERT_GT(grid->rowCount(), 0);
        EXPECT_EQ(grid->toolTip().contains(QStringLiteral("修改读数")), manual);
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            SCOPED_TRACE(manual ? "manual" : "automatic");
            opened = 0;
            grid->setFocus();
            closeEditorSoon();
            way.open();
            QApplication::processEvents();
            EXPECT_EQ(opened, manual ? 1 : 0);
        }
    }

    child<QRadioButton>(window, names::manualMode)->click();
    QApplication::setActiveWindow(&window); // back from the editors
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* send = child<QPushButton>(window, names::singleSendButton);
    send->setFocus();
    QTest::keyClick(send, Qt::Key_Return);
    EXPECT_EQ(window.posted, QStringList({QStringLiteral("M01")}));
    EXPECT_EQ(QApplication::focusWidget(), send);
}

// The automatic upload replaces and moves the upload list: one that falls due in the retry
// pauses of "单次发送" waits until that send has ended, and each send-log row describes the
// report it belongs to.
TEST_F(UploadPage, AnAutomaticUploadWaitsForASingleSendWithItsRetries)
{
    tenManualRows();
    run({"insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values ('A1', '001', '甲', '一路', 1)",
         "insert into sf_yhsf values ('001', 7, 1, '2023-12-18 10:00:00', 5)"});
    UploadWindow window(installation.executable());
    child<QRadioButton>(window, names::manualMode)->click();
    window.core().uploadQuery().moveTo(2);
    window.failures = 1;
    window.duringPost = [&](int posts) {
        if (posts == 1) // handled in the pause before the retry
            QTimer::singleShot(0, &window, [&] { window.uploadTriggered(); });
    };
    child<QPushButton>(window, names::singleSendButton)->click();

    EXPECT_EQ(window.posted, QStringList({"M02", "M02", "A1"}));
    // The automatic upload greys "连续发送" while it runs, and gives it back after.
    EXPECT_EQ(window.continuousOffered, QList<bool>({true, true, false}));
    EXPECT_TRUE(child<QPushButton>(window, names::continuousSendButton)->isEnabled());
    const QList<QStringList> rows =
        installation.rows(QStringLiteral("select stationNo, sendjson from qarvo_sendlog order by xh"));
    ASSERT_EQ(rows.size(), 2);
    for (const QStringList& row : rows)
        EXPECT_TRUE(row[1].contains(QStringLiteral("\"stationNo\": \"%1\"").arg(row[0])))
            << row.join(' ').toStdString();
    const QStringList lines = window.activityLog().lines();
    const auto firstIndex = [&](const QString& text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith(text))
                return i;
        return -1;
    };
    const int singleResult = firstIndex(QStringLiteral(" --- 结果：ok"));
    const int uploadStart = firstIndex(QStringLiteral(" 开始自动上传"));
    ASSERT_GE(singleResult, 0);
    EXPECT_GT(uploadStart, singleResult);
}

} // namespace
} // namespace tevrok
