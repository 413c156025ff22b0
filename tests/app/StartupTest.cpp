// Window creation on an installation folder: tumbel.ini, the day's log, the schedule line,
// the connection's log lines and the single-instance start.
#include "TestInstallation.h"
#include "WindowChild.h"
#include "app/MainWindow.h"
#include "app/ProgramEntry.h"
#include "app/StatusPanels.h"
#include "core/ProgramCore.h"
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
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace names = tevrok::testing::names;

namespace tevrok {
namespace {

using testing::billingDatabase;
using testing::BillingTable;
using testing::child;
using testing::ScriptedDialogs;
using testing::SettableClock;
using testing::TestInstallation;

const QDateTime startTime(QDate(2023, 12, 19), QTime(8, 5, 3, 42));
const QString todaysLog = QStringLiteral("log/20231219_qarvo.log");

class Startup : public ::testing::Test {
protected:
    QByteArray savedLog(MainWindow& window)
    {
        window.saveLog();
        return installation.read(todaysLog);
    }

    TestInstallation installation;
    SettableClock clock{startTime};
    ScriptedDialogs dialogs;
};

TEST_F(Startup, FirstStartInAnEmptyFolderWritesTheDefaultsAndTheScheduleLine)
{
    {
        MainWindow window(installation.executable());
        EXPECT_EQ(installation.read("tumbel.ini"), QByteArray("[option]\r\ndsopen=0\r\ndstime=0:10:00\r\n"));
        EXPECT_FALSE(testing::child<QCheckBox>(window, names::dailyUploadSwitch)->isChecked());
        EXPECT_TRUE(testing::child<QTimeEdit>(window, names::dailyUploadTime)->isEnabled());
        EXPECT_EQ(testing::child<QTimeEdit>(window, names::dailyUploadTime)->time(), QTime(0, 0, 0));
        EXPECT_EQ(window.statusPanels().text(0), QStringLiteral("定时上报：未开启"));
        EXPECT_TRUE(child<QTimer>(window, names::initialisationTimer)->isActive());
        EXPECT_EQ(window.logFileName(), QStringLiteral("20231219_qarvo.log"));
        EXPECT_EQ(savedLog(window), QStringLiteral("\r\n2023-12-19 08:05:03.042 定时上报：未开启\r\n").toUtf8());
    }
    clock.advance(60 * 60 * 1000);
    MainWindow second(installation.executable());
    EXPECT_EQ(testing::child<QTimeEdit>(second, names::dailyUploadTime)->time(), QTime(0, 10, 0));
    EXPECT_EQ(savedLog(second), QStringLiteral("\r\n2023-12-19 08:05:03.042 定时上报：未开启\r\n"
                                               "\r\n2023-12-19 09:05:03.042 定时上报：未开启\r\n")
                                    .toUtf8());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Startup, BillingSystemKeysCommentsAndSectionsSurviveTheWriteBack)
{
    const QByteArray billing = "; billing system settings\r\n"
                               "[option]\r\n"
                               "mydata=sfdata\r\n"
                               "my=SRV01\\SQLEXPRESS\r\n"
                               "user=sa\r\n"
                               "password=MTIz\r\n"
                               "printer=EPSON LQ-630K\r\n"
                               "\r\n"
                               "[report]\r\n"
                               "title=水费收据\r\n";
    installation.write("tumbel.ini", billing);
    MainWindow window(installation.executable());
    EXPECT_EQ(installation.read("tumbel.ini"), QByteArray("; billing system settings\r\n"
                                                          "[option]\r\n"
                                                          "mydata=sfdata\r\n"
                                                          "my=SRV01\\SQLEXPRESS\r\n"
                                                          "user=sa\r\n"
                                                          "password=MTIz\r\n"
                                                          "printer=EPSON LQ-630K\r\n"
                                                          "dsopen=0\r\n"
                                                          "dstime=0:10:00\r\n"
                                                          "\r\n"
                                                          "[report]\r\n"
                                                          "title=水费收据\r\n"));
    EXPECT_EQ(window.core().connectionSettings().databaseName, QStringLiteral("sfdata"));
    EXPECT_EQ(window.core().connectionSettings().serverName, QStringLiteral("SRV01\\SQLEXPRESS"));
    EXPECT_EQ(window.core().connectionSettings().loginName, QStringLiteral("sa"));
    EXPECT_EQ(window.core().connectionSettings().loginPassword, QStringLiteral("123"));
    const QString connection = window.core().connection().target().connectionString;
    EXPECT_TRUE(connection.startsWith(QStringLiteral("DRIVER={FreeTDS};SERVER={SRV01\\SQLEXPRESS};")))
        << connection.toStdString();
}

TEST_F(Startup, ScheduleOnIsShownLoggedAndLeftUnwritten)
{
    const QByteArray ini = "[option]\r\ndsopen=1\r\ndstime=08:30:00\r\n";
    installation.write("tumbel.ini", ini);
    MainWindow window(installation.executable());
    EXPECT_TRUE(testing::child<QCheckBox>(window, names::dailyUploadSwitch)->isChecked());
    EXPECT_FALSE(testing::child<QTimeEdit>(window, names::dailyUploadTime)->isEnabled());
    EXPECT_EQ(testing::child<QTimeEdit>(window, names::dailyUploadTime)->time(), QTime(8, 30, 0));
    EXPECT_EQ(installation.read("tumbel.ini"), ini);
    EXPECT_EQ(window.statusPanels().text(0), QStringLiteral(" 定时上报时间：08:30:00"));
    EXPECT_EQ(window.activityLog().lines(),
              QStringList({QString(), QStringLiteral("2023-12-19 08:05:03.042 定时上报时间：08:30:00")}));
}

TEST_F(Startup, DatePickersStartAroundToday)
{
    MainWindow window(installation.executable());
    const QDate today = startTime.date();
    EXPECT_EQ(child<QDateEdit>(window, names::startDate)->date(), today.addDays(-1));
    EXPECT_EQ(child<QDateEdit>(window, names::endDate)->date(), today);
    EXPECT_EQ(testing::child<QDateEdit>(window, names::fromDate)->date(), today);
    EXPECT_EQ(testing::child<QDateEdit>(window, names::toDate)->date(), today);
    for (QDateEdit* picker : {child<QDateEdit>(window, names::startDate), child<QDateEdit>(window, names::endDate)}) {
        EXPECT_EQ(picker->maximumDate(), today);
        EXPECT_EQ(picker->minimumDate(), today.addDays(-360));
    }
    EXPECT_FALSE(testing::child<QPushButton>(window, names::saveSettingsButton)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, names::exportUploadButton)->isEnabled());
}

// Each failure stops window creation at its step: the error is shown, the initialisation timer is
// not armed and the schedule line is not written, and the window still comes up.
TEST_F(Startup, AFailingStepStopsWindowCreationWithTheErrorShown)
{
    struct Case {
        const char* name;
        const char* blockedPath; // a folder put where a file belongs
        QString expectedText;
    };
    const QList<Case> cases{
        // Not read as a missing file, whose defaults would name SQL Server.
        {"a folder in tumbel.ini's place", "tumbel.ini",
         QStringLiteral("无法读取文件“") + QDir::toNativeSeparators(QStringLiteral("%1/tumbel.ini")) +
             QStringLiteral("”：这是一个文件夹，不是文件。")},
        {"unreadable day's log", "log/20231219_qarvo.log", QString()},
    };
    for (const Case& c : cases) {
        TestInstallation folder;
        ScriptedDialogs boxes;
        QDir(folder.folder()).mkpath(QString::fromLatin1(c.blockedPath));
        MainWindow window(folder.executable());
        ASSERT_EQ(boxes.shown.size(), 1) << c.name;
        EXPECT_EQ(boxes.shown[0].icon, Dialogs::Icon::Error) << c.name;
        if (!c.expectedText.isEmpty())
            EXPECT_EQ(boxes.shown[0].text, c.expectedText.arg(folder.folder())) << c.name;
        else
            EXPECT_TRUE(boxes.shown[0].text.contains(todaysLog)) << boxes.shown[0].text.toStdString();
        EXPECT_FALSE(child<QTimer>(window, names::initialisationTimer)->isActive()) << c.name;
        EXPECT_TRUE(window.statusPanels().text(0).isEmpty()) << c.name;
        EXPECT_FALSE(window.activityLog().lines().join('\n').contains(QStringLiteral("定时上报"))) << c.name;
        EXPECT_TRUE(window.core().connection().target().connectionString.isEmpty()) << c.name;
    }
}

// The day's file held by a scanner at start: its error is shown at window creation only, the
// auto-saves while it is held replace nothing, and the first one after it is free keeps the
// earlier runs' lines ahead of this run's.
TEST_F(Startup, ADaysLogHeldAtStartLosesNoLinesAndShowsOneBox)
{
    const QByteArray earlierRuns = "\r\n2023-12-19 07:00:00.000 定时上报：未开启\r\n"
                                   "\r\n2023-12-19 07:30:00.000 定时上报：未开启\r\n";
    QDir(installation.folder()).mkpath(QStringLiteral("log"));
    installation.write("log/held", earlierRuns);
    QDir(installation.folder()).mkpath(todaysLog);

    MainWindow window(installation.executable());
    ASSERT_EQ(dialogs.shown.size(), 1);
    window.activityLog().add(QStringLiteral(" --- 本次运行"));
    for (int tick = 0; tick < 3; ++tick)
        guarded([&] { window.autoSaveLog(); });
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(QFileInfo(installation.filePath(todaysLog)).isDir());

    ASSERT_TRUE(QDir(installation.folder()).rmdir(todaysLog));
    ASSERT_TRUE(QFile::rename(installation.filePath("log/held"), installation.filePath(todaysLog)));
    guarded([&] { window.autoSaveLog(); });
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(installation.read(todaysLog),
              earlierRuns + QStringLiteral("\r\n2023-12-19 08:05:03.042 --- 本次运行\r\n").toUtf8());
}

TEST_F(Startup, ConnectionOpeningAndIdleCloseAreLogged)
{
    installation.execute(billingDatabase({BillingTable::InstallationRecord}));
    installation.write("tumbel.ini", "[option]\r\nmydata=billing.db\r\nmy=srv\r\n[tevrok]\r\nprovider=sqlite\r\n");
    MainWindow window(installation.executable());
    window.core().connection().ensureOpen();
    window.core().connection().ensureOpen();
    window.saveLog();
    EXPECT_TRUE(child<QTimer>(window, names::idleCloseTimer)->isActive());
    window.closeIdleConnection();
    EXPECT_FALSE(child<QTimer>(window, names::idleCloseTimer)->isActive());
    window.closeIdleConnection(); // already closed: nothing more
    window.core().connection().ensureOpen();
    EXPECT_EQ(window.activityLog().lines().mid(2),
              QStringList({QStringLiteral("2023-12-19 08:05:03.042 成功连接到数据源：srv,billing.db"),
                           QStringLiteral("2023-12-19 08:05:03.042 数据源已断开!"),
                           QStringLiteral("2023-12-19 08:05:03.042 成功连接到数据源：srv,billing.db")}));
}

TEST_F(Startup, ALogChangeArmsTheAutoSaveAndHoldsOffTheIdleClose)
{
    MainWindow window(installation.executable());
    child<QTimer>(window, names::autoSaveTimer)->stop();
    window.saveLog();
    ASSERT_TRUE(child<QTimer>(window, names::idleCloseTimer)->isActive());
    child<QPlainTextEdit>(window, names::logView)->appendPlainText(QStringLiteral("typed by the operator"));
    EXPECT_TRUE(child<QTimer>(window, names::autoSaveTimer)->isActive());
    EXPECT_FALSE(child<QTimer>(window, names::idleCloseTimer)->isActive());
    window.autoSaveLog();
    EXPECT_FALSE(child<QTimer>(window, names::autoSaveTimer)->isActive());
    EXPECT_TRUE(installation.read(todaysLog).endsWith("typed by the operator\r\n"));
}

TEST_F(Startup, CancellingTheCloseQuestionLeavesTheDaysLogJustWritten)
{
    MainWindow window(installation.executable());
    window.show();
    dialogs.answer(Dialogs::Answer::Cancel);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(installation.read(todaysLog),
              QStringLiteral("\r\n2023-12-19 08:05:03.042 定时上报：未开启\r\n").toUtf8());
}

TEST(SingleInstance, ASecondStartFromTheSameFolderIsToldAndStops)
{
    ScriptedDialogs dialogs;
    const QString folder = QDir::tempPath() + QStringLiteral("/tevrok-single-instance/");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("other")));
    const auto first = ProgramEntry::claimFolder(folder);
    ASSERT_TRUE(first);
    EXPECT_FALSE(ProgramEntry::claimFolder(folder));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("已经有一个实例运行了!"));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);

    EXPECT_TRUE(ProgramEntry::claimFolder(folder + QStringLiteral("other/")));
    EXPECT_EQ(dialogs.shown.size(), 1);

    // While the daily upload holds the lock, its note says so and the start names it.
    platform::LockHolderNote::leave(folder.toStdString(), platform::LockHolderNote::Holder::DailyUpload);
    EXPECT_FALSE(ProgramEntry::claimFolder(folder));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("每日自动上传（tevrok-upload）正在运行，它结束后即可打开本程序。"));
}

// No lock at all (here a FIFO in the lock file's place): the window starts, says so, and
// makes no automatic upload.
TEST(SingleInstance, AFolderWithoutALockIsToldAndStillStarts)
{
    ScriptedDialogs dialogs;
    QTemporaryDir installation;
    const QString lockFile = installation.filePath(QStringLiteral("tevrok.lock"));
    ASSERT_EQ(::mkfifo(lockFile.toLocal8Bit().constData(), 0666), 0);
    const auto lock = ProgramEntry::claimFolder(installation.path() + u'/');
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->state(), platform::InstanceLock::State::Failed);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(
        dialogs.shown[0].text,
        QStringLiteral("本次运行不进行自动上传：无法取得安装目录的运行锁 %1：这不是普通文件（是管道、设备或其他特殊"
                       "文件）。详细信息：is not a regular file")
            .arg(lockFile));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Warning);
}

} // namespace
} // namespace tevrok
