// The schedule's every-second tick and upload trigger driven through the settable clock: a
// simulated event loop fires the window's timers at their due times and the upload's pauses run it
// on, so that hours of schedule pass without waiting.
#include "schedule/ScheduleWatch.h"
#include "fixtures/SettableClock.h"
#include "log/ActivityLog.h"
#include "reporting/AutomaticUpload.h"
#include "schedule/ScheduleWindow.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tevrok {
namespace {

using testing::SettableClock;

const QDate day(2024, 3, 5);

qint64 msecs(const QDateTime& at)
{
    return at.toMSecsSinceEpoch();
}

// The main window as the schedule sees it: its timers are due times on the settable clock,
// the upload list is a list of names, and every call is recorded.
class FakeWindow : public ScheduleWindow, public AutomaticUpload::List {
public:
    explicit FakeWindow(SettableClock& clock) : clock_(clock) {}

    std::string longTimeFormat() const override { return "HH:mm:ss"; }

    bool initialisationArmed() const override { return initialisationDue.has_value(); }
    void armInitialisation() override { initialisationDue = now() + 3000; }

    void resetDatePickers(const PickerDates& dates) override
    {
        pickers = dates;
        pickerResets.push_back(clock_.now().time());
    }
    void showUploadPage() override
    {
        broughtToFront.push_back(clock_.now().time());
        if (page != 0) {
            page = 0;
            runSelection();
        }
    }
    // The window's selection of the candidates: its page, start date, mode and selection.
    void selectCandidates(QDate start) override
    {
        showUploadPage();
        startDate = start;
        selectAutomaticMode();
        runSelection();
    }
    void selectAutomaticMode()
    {
        if (!automatic) {
            automatic = true;
            runSelection();
        }
    }
    void runSelection()
    {
        steps.push_back(QStringLiteral("selection"));
        if (selectionFails) {
            listOpen = false;
            list.clear();
            return;
        }
        list = automatic ? billingRows : manualRows;
        listOpen = true;
        current = 0;
    }

    int rowCount() const override
    {
        if (!listOpen)
            throw std::runtime_error("ADOQuery1: Cannot perform this operation on a closed dataset");
        return static_cast<int>(list.size());
    }
    int currentRow() const override { return static_cast<int>(current); }
    void moveTo(int index) override { current = static_cast<std::size_t>(index); }
    SendOperation::Outcome send() override
    {
        sent.push_back({list.at(current), clock_.now().time()});
        EXPECT_FALSE(sequenceRunning) << "an automatic upload sent inside a continuous send";
        EXPECT_TRUE(held) << "the list's commands were not held back during a send";
        if (outcomeOf)
            return outcomeOf(list.at(current));
        SendOperation::Outcome delivered;
        delivered.attempted = delivered.posted = delivered.answered = delivered.recorded = true;
        return delivered;
    }

    void setStatusPanel(int index, const QString& text) override { panels.at(static_cast<std::size_t>(index)) = text; }
    void uploadFailed(const QString& reason) override { failures.push_back(reason); }
    bool sendSequenceRunning() const override { return sequenceRunning; }
    void holdListCommands(bool hold) override { held = hold; }

    // Start-up initialisation disables its timer and reloads the settings row.
    void initialisation()
    {
        initialisationDue.reset();
        steps.push_back(QStringLiteral("initialisation"));
        initialisations.push_back(clock_.now().time());
        if (duringInitialisation)
            duringInitialisation();
    }

    // The settings page's switch and time.
    ScheduleSettings settings{true, QTime(8, 0)};
    std::optional<qint64> initialisationDue;
    std::optional<qint64> uploadTriggerDue;
    int page = 1;
    std::optional<PickerDates> pickers;
    std::vector<QTime> pickerResets;
    std::vector<QTime> broughtToFront;
    std::vector<QString> failures; // uploadFailed's reasons
    QDate startDate;
    bool automatic = false;
    std::vector<QString> billingRows{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    std::vector<QString> manualRows{QStringLiteral("M1"), QStringLiteral("M2")};
    bool selectionFails = false;
    std::vector<QString> list;
    bool listOpen = false;
    std::size_t current = 0;
    std::vector<std::pair<QString, QTime>> sent;
    std::vector<QString> steps;
    std::vector<QTime> initialisations;
    std::array<QString, 2> panels;
    bool sequenceRunning = false;
    bool held = false;
    std::function<void()> duringInitialisation;
    // What the send of a row came to; delivered and recorded when not set.
    std::function<SendOperation::Outcome(const QString& row)> outcomeOf;

private:
    qint64 now() const { return clock_.nowMsecsSinceEpoch(); }
    SettableClock& clock_;
};

// The window's event loop: fires the initialisation timer, the every-second tick and the upload
// trigger at their due times, one at a time, and reports a handler's error as the general error
// display would, then goes on. A timer whose handler is running does not fire again inside it, as
// with Qt's timers.
class Timeline {
public:
    Timeline(SettableClock& clock, FakeWindow& window) : clock_(clock), window_(window) {}

    void setWatch(ScheduleWatch& watch) { watch_ = &watch; }
    // The every-second tick comes at `at` and every second after it.
    void startAt(const QDateTime& at)
    {
        clock_.set(at);
        everySecondDue_ = msecs(at);
    }
    // The thread was blocked until `at`: the overdue timers fire once when it is free.
    void blockedUntil(const QDateTime& at) { startAt(at); }
    void runUntil(const QDateTime& at) { runUntilMsecs(msecs(at)); }
    void runFor(int ms) { runUntilMsecs(clock_.nowMsecsSinceEpoch() + ms); }

    std::vector<std::string> errors;

private:
    void runUntilMsecs(qint64 deadline)
    {
        for (;;) {
            enum class Which { None, Initialisation, EverySecond, UploadTrigger } which = Which::None;
            qint64 due = deadline + 1;
            const auto consider = [&](std::optional<qint64> at, Which timer) {
                if (at && *at < due) {
                    due = *at;
                    which = timer;
                }
            };
            followUploadTrigger();
            consider(window_.initialisationDue, Which::Initialisation);
            consider(everySecondDue_, Which::EverySecond);
            if (!inUploadTrigger_)
                consider(window_.uploadTriggerDue, Which::UploadTrigger);
            if (which == Which::None) {
                clock_.set(QDateTime::fromMSecsSinceEpoch(deadline));
                return;
            }
            clock_.set(QDateTime::fromMSecsSinceEpoch(due));
            try {
                if (which == Which::Initialisation) {
                    window_.initialisation();
                } else if (which == Which::EverySecond) {
                    everySecondDue_ = due + 1000;
                    watch_->everySecond();
                } else {
                    window_.uploadTriggerDue = due + 10000;
                    inUploadTrigger_ = true;
                    watch_->uploadTriggered();
                    inUploadTrigger_ = false;
                }
            } catch (const std::exception& error) {
                inUploadTrigger_ = false;
                errors.push_back(error.what());
            }
        }
    }

    // The watch's upload trigger, a real timer, as a due time on the settable clock: started
    // since the last look, it falls due ten seconds on; stopped, it has none.
    void followUploadTrigger()
    {
        if (!watch_->uploadTrigger().isActive())
            window_.uploadTriggerDue.reset();
        else if (!window_.uploadTriggerDue)
            window_.uploadTriggerDue = clock_.nowMsecsSinceEpoch() + watch_->uploadTrigger().interval();
    }

    SettableClock& clock_;
    FakeWindow& window_;
    ScheduleWatch* watch_ = nullptr;
    qint64 everySecondDue_ = 0;
    bool inUploadTrigger_ = false;
};

class ScheduleWatchTest : public ::testing::Test {
protected:
    ScheduleWatchTest()
        : clock(QDateTime(day, QTime(7, 59, 50))), log(&memo, &autoSaveTimer, &idleCloseTimer, logFolder()),
          window(clock), timeline(clock, window),
          watch(window, window.settings, window, log, [this](int ms) { timeline.runFor(ms); })
    {
        timeline.setWatch(watch);
        log.load();
    }

    QString logFolder() const { return folder.path() + QStringLiteral("/log"); }

    // The log's lines after their timestamps, each prefixed with the time of day it was written.
    std::vector<QString> logged() const
    {
        std::vector<QString> result;
        for (const QString& line : log.lines())
            if (!line.isEmpty())
                result.push_back(line.mid(11, 8) + line.mid(23));
        return result;
    }

    static QString line(const char* time, const char* text)
    {
        return QString::fromLatin1(time) + QString::fromUtf8(text);
    }

    // The ticks from one time to a later one of the same day.
    static std::vector<QTime> everySecond(QTime from, QTime to)
    {
        std::vector<QTime> times;
        for (int second = 0; second <= from.secsTo(to); ++second)
            times.push_back(from.addSecs(second));
        return times;
    }

    QTemporaryDir folder;
    SettableClock clock;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log;
    FakeWindow window;
    Timeline timeline;
    ScheduleWatch watch;
};

TEST_F(ScheduleWatchTest, WindowBringsTheUploadPageToTheFrontEachTickAndArmsOnce)
{
    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 5, 500)));

    EXPECT_EQ(window.broughtToFront, everySecond(QTime(7, 59, 56), QTime(8, 0, 4)));
    EXPECT_EQ(logged(), std::vector<QString>{line("07:59:56", " --- 准备自动上传...")});
    EXPECT_EQ(window.uploadTriggerDue, msecs(QDateTime(day, QTime(8, 0, 6))));
    // The page was another one: its showing ran the selection once.
    EXPECT_EQ(window.steps, std::vector<QString>{QStringLiteral("selection")});
}

// A window that could not take the installation's lock may share the folder with another
// program that uploads: the upload time brings one line a day and no upload.
TEST_F(ScheduleWatchTest, WithoutTheLockTheUploadTimeOnlySaysSo)
{
    watch.barUpload();
    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));

    EXPECT_TRUE(timeline.errors.empty());
    EXPECT_EQ(logged(), std::vector<QString>{line("07:59:56", " --- 未取得安装目录的运行锁，不进行自动上传")});
    EXPECT_FALSE(window.uploadTriggerDue);
    EXPECT_TRUE(window.sent.empty());
}

TEST_F(ScheduleWatchTest, AutomaticUploadSendsTheLastFiveDaysOneRowPerSecond)
{
    // A manual list is on display when the upload starts.
    window.page = 0;
    window.runSelection();
    window.steps.clear();
    bool runningDuringInitialisation = false;
    window.duringInitialisation = [&] { runningDuringInitialisation = watch.running(); };

    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));

    EXPECT_TRUE(timeline.errors.empty());
    const std::vector<QString> expected{line("07:59:56", " --- 准备自动上传..."), line("08:00:11", " 开始自动上传"),
                                        line("08:00:11", " 可上传记录：3"), line("08:00:14", " 结束自动上传")};
    EXPECT_EQ(logged(), expected);
    const std::vector<std::pair<QString, QTime>> sent{{QStringLiteral("A"), QTime(8, 0, 11)},
                                                      {QStringLiteral("B"), QTime(8, 0, 12)},
                                                      {QStringLiteral("C"), QTime(8, 0, 13)}};
    EXPECT_EQ(window.sent, sent);
    // Initialisation ran in the first pause, three seconds after the upload trigger fired, before
    // the selection; switching to automatic mode selected once more.
    const std::vector<QString> steps{QStringLiteral("initialisation"), QStringLiteral("selection"),
                                     QStringLiteral("selection")};
    EXPECT_EQ(window.steps, steps);
    EXPECT_TRUE(runningDuringInitialisation);
    EXPECT_EQ(window.startDate, day.addDays(-5));
    EXPECT_TRUE(window.automatic);
    EXPECT_FALSE(watch.uploadTrigger().isActive());
    EXPECT_FALSE(window.initialisationArmed());
    EXPECT_FALSE(window.held);
    EXPECT_FALSE(watch.running());
    // The ticks went on through the upload's pauses.
    EXPECT_EQ(window.panels[1], QStringLiteral("23:59:30秒后执行任务。"));
}

TEST_F(ScheduleWatchTest, CountdownPanelAroundTheConfiguredTime)
{
    const struct {
        QTime now;
        const char* countdown;
    } cases[] = {
        {QTime(7, 59, 59), "00:00:01秒后执行任务。"},
        {QTime(8, 0, 0), "00:00:00秒后执行任务。"},
        {QTime(8, 0, 1), "23:59:59秒后执行任务。"},
    };
    for (const auto& c : cases) {
        clock.set(QDateTime(day, c.now));
        watch.everySecond();
        EXPECT_EQ(window.panels[1], QString::fromUtf8(c.countdown)) << c.now.toString().toStdString();
        EXPECT_EQ(window.panels[0], QStringLiteral(" 定时上报时间：08:00:00"));
    }
}

TEST_F(ScheduleWatchTest, WindowBeforeMidnightDoesNotContinueIntoTheNextDay)
{
    window.settings.time = QTime(23, 59, 58);
    timeline.startAt(QDateTime(day, QTime(23, 59, 50)));
    timeline.runUntil(QDateTime(day.addDays(1), QTime(0, 0, 3)));

    EXPECT_EQ(window.broughtToFront, everySecond(QTime(23, 59, 54), QTime(23, 59, 59)));
    EXPECT_EQ(logged(), std::vector<QString>{line("23:59:54", " --- 准备自动上传...")});
}

TEST_F(ScheduleWatchTest, SwitchingOffEmptiesTheCountdownWithinATickAndKeepsAnArmedUpload)
{
    timeline.startAt(QDateTime(day, QTime(7, 59, 55)));
    timeline.runUntil(QDateTime(day, QTime(7, 59, 57, 500)));
    ASSERT_TRUE(watch.uploadTrigger().isActive());
    EXPECT_EQ(window.panels[1], QStringLiteral("00:00:03秒后执行任务。"));

    window.settings.on = false;
    timeline.runUntil(QDateTime(day, QTime(7, 59, 58, 500)));
    EXPECT_EQ(window.panels[1], QString());
    EXPECT_EQ(window.panels[0], QStringLiteral("定时上报：未开启"));

    timeline.runUntil(QDateTime(day, QTime(8, 0, 20)));
    EXPECT_EQ(window.sent.size(), 3u);
}

TEST_F(ScheduleWatchTest, RolloverAt0003ResetsThePickersStartsInitialisationAndSwitchesTheLogFile)
{
    log.add(QStringLiteral(" 前一天的记录"));
    timeline.startAt(QDateTime(day, QTime(23, 59, 58)));
    timeline.runUntil(QDateTime(day.addDays(1), QTime(0, 3, 5)));

    const QDate today = day.addDays(1);
    EXPECT_EQ(window.pickerResets, everySecond(QTime(0, 2, 59), QTime(0, 3, 1)));
    ASSERT_TRUE(window.pickers);
    EXPECT_EQ(window.pickers->start, day);
    EXPECT_EQ(window.pickers->end, today);
    EXPECT_EQ(window.pickers->sendLogDay, today);
    EXPECT_EQ(window.pickers->earliest, today.addDays(-45));
    EXPECT_EQ(window.pickers->latest, today);
    // The initialisation timer was started by the first tick of the window only, and initialisation
    // ran once, three seconds later.
    EXPECT_EQ(window.initialisations, std::vector<QTime>{QTime(0, 3, 2)});

    EXPECT_EQ(log.fileName(), ActivityLog::fileNameFor(today));
    EXPECT_TRUE(log.lines().isEmpty());
    QFile previous(logFolder() + u'/' + ActivityLog::fileNameFor(day));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(previous.readAll()).contains(QStringLiteral(" 前一天的记录\r\n")));
}

TEST_F(ScheduleWatchTest, StartAfterMidnightKeepsTheViewAt0003)
{
    clock.set(QDateTime(day, QTime(0, 1)));
    log.load();
    log.add(QStringLiteral(" 零点后的记录"));
    timeline.startAt(QDateTime(day, QTime(0, 2, 50)));
    timeline.runUntil(QDateTime(day, QTime(0, 3, 5)));

    EXPECT_EQ(window.pickerResets.size(), 3u);
    EXPECT_EQ(log.fileName(), ActivityLog::fileNameFor(day));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral(" 零点后的记录")));
}

TEST_F(ScheduleWatchTest, FailedRolloverSaveSkipsTheRestOfTheTickAndTheNextTickRetries)
{
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    QFile blocker(logFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window.panels = {QStringLiteral("before"), QStringLiteral("before")};

    clock.set(QDateTime(day, QTime(0, 3, 0)));
    EXPECT_THROW(watch.everySecond(), std::runtime_error);
    EXPECT_FALSE(window.initialisationArmed());
    EXPECT_FALSE(window.pickers);
    EXPECT_EQ(window.panels[0], QStringLiteral("before"));

    ASSERT_TRUE(QFile::remove(logFolder()));
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    clock.set(QDateTime(day, QTime(0, 3, 1)));
    watch.everySecond();
    EXPECT_TRUE(window.initialisationArmed());
    EXPECT_TRUE(window.pickers);
    EXPECT_EQ(window.panels[0], QStringLiteral(" 定时上报时间：08:00:00"));
}

// A log folder that fails through 00:03 shows its error once, not at every tick, and the
// switch to the new day's file follows within a second of the folder working again.
TEST_F(ScheduleWatchTest, RolloverHeldBackByAFailingFolderShowsOneErrorAndSwitchesWhenItWorks)
{
    log.add(QStringLiteral(" 前一天的记录"));
    ASSERT_TRUE(QDir(logFolder()).removeRecursively());
    QFile blocker(logFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QDate today = day.addDays(1);
    timeline.startAt(QDateTime(day, QTime(23, 59, 58)));
    timeline.runUntil(QDateTime(today, QTime(0, 3, 20)));
    EXPECT_EQ(timeline.errors.size(), 1u);
    EXPECT_EQ(log.fileName(), ActivityLog::fileNameFor(day));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral(" 前一天的记录")));
    EXPECT_TRUE(window.pickers) << "a failure already shown does not skip the rest of the tick";

    ASSERT_TRUE(QFile::remove(logFolder()));
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    timeline.runUntil(QDateTime(today, QTime(0, 3, 21)));
    EXPECT_EQ(timeline.errors.size(), 1u);
    EXPECT_EQ(log.fileName(), ActivityLog::fileNameFor(today));
    EXPECT_TRUE(log.lines().isEmpty());
    QFile previous(logFolder() + u'/' + ActivityLog::fileNameFor(day));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(previous.readAll()).contains(QStringLiteral(" 前一天的记录\r\n")));
    EXPECT_EQ(window.pickerResets.back(), QTime(0, 3, 21));
}

TEST_F(ScheduleWatchTest, UploadWhoseSelectionFindsNothingLogsZeroAndEnds)
{
    window.billingRows.clear();
    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));

    const std::vector<QString> expected{line("07:59:56", " --- 准备自动上传..."), line("08:00:11", " 开始自动上传"),
                                        line("08:00:11", " 可上传记录：0"), line("08:00:11", " 结束自动上传")};
    EXPECT_EQ(logged(), expected);
    EXPECT_TRUE(window.sent.empty());
}

// Unattended: no box waits for somebody; the log and the window say why, and the run ends
// without its last two lines.
TEST_F(ScheduleWatchTest, FailedSelectionEndsTheUploadWithTheListsErrorInTheLogAndNoBox)
{
    window.selectionFails = true;
    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));

    EXPECT_TRUE(timeline.errors.empty());
    const QString reason = QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset");
    const std::vector<QString> expected{line("07:59:56", " --- 准备自动上传..."), line("08:00:11", " 开始自动上传"),
                                        line("08:00:11", " --- 出错：") + reason};
    EXPECT_EQ(logged(), expected);
    EXPECT_EQ(window.failures, std::vector<QString>{reason});
    EXPECT_FALSE(watch.running());
    EXPECT_FALSE(watch.uploadTrigger().isActive());
}

TEST_F(ScheduleWatchTest, WindowMissedByABlockedThreadIsMadeUpOnceTheSameDay)
{
    // Between the last tick before and the first tick after, either the thread was blocked (no
    // tick at all) or it ticked on with the schedule switched off.
    const struct {
        const char* name;
        QTime configured;
        std::optional<QDateTime> lastTickBefore;
        bool blocked;
        QDateTime firstTickAfter;
        bool madeUp;
    } cases[] = {
        {"blocked through the window", QTime(8, 0), QDateTime(day, QTime(7, 59, 55)), true,
         QDateTime(day, QTime(8, 0, 20)), true},
        {"blocked for hours", QTime(8, 0), QDateTime(day, QTime(6, 0)), true, QDateTime(day, QTime(11, 0)), true},
        {"started after the configured time", QTime(8, 0), std::nullopt, true, QDateTime(day, QTime(8, 0, 20)), false},
        {"blocked until the next day", QTime(8, 0), QDateTime(day, QTime(7, 59, 50)), true,
         QDateTime(day.addDays(1), QTime(8, 0, 20)), false},
        {"switched off through the window", QTime(8, 0), QDateTime(day, QTime(7, 59, 55)), false,
         QDateTime(day, QTime(8, 0, 20)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow caseWindow(clock);
        Timeline caseTimeline(clock, caseWindow);
        ScheduleWatch caseWatch(caseWindow, caseWindow.settings, caseWindow, log,
                                [&](int ms) { caseTimeline.runFor(ms); });
        caseTimeline.setWatch(caseWatch);
        memo.clear();
        caseWindow.settings.time = c.configured;
        if (c.lastTickBefore) {
            caseTimeline.startAt(*c.lastTickBefore);
            caseTimeline.runUntil(c.lastTickBefore->addMSecs(500));
        }
        if (c.blocked) {
            caseTimeline.blockedUntil(c.firstTickAfter);
        } else {
            caseWindow.settings.on = false;
            caseTimeline.runUntil(c.firstTickAfter.addMSecs(-500));
            caseWindow.settings.on = true;
        }
        caseTimeline.runUntil(c.firstTickAfter.addSecs(60));

        const std::vector<QString> lines = logged();
        if (c.madeUp) {
            const auto timeOf = [](const QDateTime& at) { return at.time().toString(QStringLiteral("HH:mm:ss")); };
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0], timeOf(c.firstTickAfter) + QStringLiteral(" --- 准备自动上传..."));
            EXPECT_EQ(lines[1], timeOf(c.firstTickAfter.addSecs(15)) + QStringLiteral(" 开始自动上传"));
            // Brought to the front by the tick that armed the upload, then by the upload itself.
            EXPECT_EQ(caseWindow.broughtToFront,
                      (std::vector<QTime>{c.firstTickAfter.time(), c.firstTickAfter.time().addSecs(15)}));
            EXPECT_EQ(caseWindow.sent.size(), 3u);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(caseWindow.broughtToFront.empty());
            EXPECT_TRUE(caseWindow.sent.empty());
        }
    }
}

TEST_F(ScheduleWatchTest, OneUploadPerDayAndConfiguredTime)
{
    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));
    ASSERT_EQ(window.sent.size(), 3u);

    // The clock is set back into the window: no second upload that day.
    timeline.startAt(QDateTime(day, QTime(7, 59, 58)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));
    EXPECT_EQ(window.sent.size(), 3u);

    // Another configured time that day uploads again, and so does the next day.
    window.settings.time = QTime(9, 0);
    timeline.startAt(QDateTime(day, QTime(8, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(9, 0, 30)));
    EXPECT_EQ(window.sent.size(), 6u);
    window.settings.time = QTime(8, 0);
    timeline.startAt(QDateTime(day.addDays(1), QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day.addDays(1), QTime(8, 0, 30)));
    EXPECT_EQ(window.sent.size(), 9u);
}

TEST_F(ScheduleWatchTest, UploadDueDuringAContinuousSendRunsWhenItEnds)
{
    window.sequenceRunning = true;
    timeline.startAt(QDateTime(day, QTime(7, 59, 50)));
    timeline.runUntil(QDateTime(day, QTime(8, 0, 30)));

    EXPECT_TRUE(watch.uploadPending());
    EXPECT_FALSE(watch.uploadTrigger().isActive());
    EXPECT_EQ(logged(), std::vector<QString>{line("07:59:56", " --- 准备自动上传...")});
    // An end reported while a sequence still runs (a stop clicked inside it) starts nothing.
    watch.sendSequenceEnded();
    EXPECT_TRUE(window.sent.empty());

    window.sequenceRunning = false;
    watch.sendSequenceEnded();

    EXPECT_FALSE(watch.uploadPending());
    const std::vector<QString> expected{line("07:59:56", " --- 准备自动上传..."), line("08:00:35", " 开始自动上传"),
                                        line("08:00:35", " 可上传记录：3"), line("08:00:38", " 结束自动上传")};
    EXPECT_EQ(logged(), expected);
    EXPECT_EQ(window.sent.size(), 3u);

    // Nothing is left over for the next end of a sequence.
    watch.sendSequenceEnded();
    EXPECT_EQ(window.sent.size(), 3u);
}

} // namespace
} // namespace tevrok
