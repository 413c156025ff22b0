// The send-log page of the running window over a send log of 300,000 rows, all sent today: while
// another program holds the database for seconds, so that today's range takes that long to come,
// the window still answers a click on another page; once the database is free the range comes,
// with its count in the footer.
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "XInput.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

// Where the text shows on the screen, looking for up to `timeout`.
std::optional<QPoint> waitForText(const XvfbServer& display, const QString& text, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (const std::optional<QPoint> at = ScreenText::find(ScreenText::grab(display), text))
            return at;
        QThread::msleep(100);
    } while (timer.elapsed() < timeout.count());
    return std::nullopt;
}

class ProgramSendLog : public ProgramTest {};

TEST_F(ProgramSendLog, TheWindowAnswersWhileARangeWaitsForTheDatabase)
{
    ProgramInstallation installation;
    installation.execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                       "insert into qarvo_sendlog (stationNo, tzh, hm, sendjson, returnjson, sendtime) "
                       "select '0012' || (i % 5000), i % 5000, '用户' || (i % 5000), '{\"volume\": ' || i || '}', "
                       "'{\"code\":200}', date('now', 'localtime') || ' ' || time(i % 86400, 'unixepoch') from n"));
    ProgramProcess program(installation, display());
    XInput input(display());
    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 20s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    // Past start-up initialisation.
    program.waitUntilAge(6s);

    input.click(window, MainWindowPoints::sendLogPageButton);
    const std::optional<QPoint> dateRange = waitForText(display(), QStringLiteral("发送日期：从"), 10s);
    if (!dateRange)
        ScreenText::keep(display(), QStringLiteral("send-log-page-missing"));
    ASSERT_TRUE(dateRange) << "no send-log page (picture: send-log-page-missing)";
    input.clickOnScreen(*dateRange + QPoint(10, 8));
    // Enter in the condition's edit runs "刷新显示".
    const std::optional<QPoint> condition = waitForText(display(), QStringLiteral("条件："), 5s);
    ASSERT_TRUE(condition);
    input.clickOnScreen(*condition + QPoint(110, 8));

    std::promise<void> taken;
    std::promise<void> release;
    std::thread holder([&] {
        const QString name = QStringLiteral("another-program");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(installation.database());
            db.open();
            QSqlQuery lock(db);
            lock.exec(QStringLiteral("begin exclusive"));
            taken.set_value();
            release.get_future().wait_for(30s);
            lock.exec(QStringLiteral("rollback"));
        }
        QSqlDatabase::removeDatabase(name);
    });
    taken.get_future().wait();
    input.key(QStringLiteral("Return"));
    QThread::msleep(500);
    QElapsedTimer answered;
    answered.start();
    input.click(window, MainWindowPoints::settingsPageButton);
    const bool settingsShown = waitForText(display(), QStringLiteral("报送地址："), 3s).has_value();
    const qint64 answerMs = answered.elapsed();
    release.set_value();
    holder.join();
    EXPECT_TRUE(settingsShown) << "the page change waited for the send log's reading";
    EXPECT_LT(answerMs, 3500);

    // The range, read once the database is free, with its count.
    input.click(window, MainWindowPoints::sendLogPageButton);
    EXPECT_TRUE(waitForText(display(), QStringLiteral("300000"), 20s)) << "no count of today's range in the footer";
    ScreenText::keep(display(), QStringLiteral("send-log-page-300000"));
    EXPECT_TRUE(program.running()) << program.output().toStdString();
}

} // namespace
} // namespace tevrok::testing
