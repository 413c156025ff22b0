// The time-of-day arithmetic of the daily upload and the rollover, without a window.
#include "schedule/DailySchedule.h"
#include "fixtures/SettableClock.h"

#include <gtest/gtest.h>

namespace tevrok {
namespace {

const std::string longTime = "HH:mm:ss";

QTime at(const char* text)
{
    const QTime time = QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss.zzz"));
    return time.isValid() ? time : QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
}

TEST(DailyScheduleTest, NowKeepsTheDateAndDropsTheFractionOfTheSecond)
{
    testing::SettableClock clock(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)));
    EXPECT_EQ(DailySchedule::now(longTime), QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)));
}

TEST(DailyScheduleTest, TimeIsReadBackThroughTheLongTimeFormat)
{
    const struct {
        std::string format;
        const char* time;
        const char* expected;
    } cases[] = {
        {"HH:mm:ss", "08:00:00.999", "08:00:00"},
        {"H:mm:ss", "07:05:09.500", "07:05:09"},
        {"h:mm:ss AP", "19:30:15.001", "19:30:15"},
        // A format without seconds compares to the minute.
        {"HH:mm", "08:00:59.000", "08:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::throughFormat(at(c.time), c.format), at(c.expected)) << c.format << " " << c.time;
}

TEST(DailyScheduleTest, DistanceIsWholeSecondsAndDoesNotWrapAtMidnight)
{
    const struct {
        const char* a;
        const char* b;
        int seconds;
    } cases[] = {
        {"08:00:00", "08:00:00", 0},
        {"07:59:56", "08:00:00", 4},
        {"08:00:04", "08:00:00", 4},
        {"08:00:05", "08:00:00", 5},
        {"23:59:58", "00:00:01", 86397},
        {"00:00:01", "23:59:58", 86397},
        // Milliseconds divided by 1000 and truncated.
        {"08:00:00.900", "08:00:05.000", 4},
        {"00:00:00.000", "23:59:59.999", 86399},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::distance(at(c.a), at(c.b)), c.seconds) << c.a << " " << c.b;
}

TEST(DailyScheduleTest, RolloverWindowIsThreeTicksAround0003)
{
    const struct {
        const char* now;
        bool inside;
    } cases[] = {
        {"00:02:58", false}, {"00:02:59", true},  {"00:03:00", true},
        {"00:03:01", true},  {"00:03:02", false}, {"12:03:00", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::inRolloverWindow(at(c.now)), c.inside) << c.now;
}

TEST(DailyScheduleTest, UploadWindowIsNineTicksAroundTheConfiguredTime)
{
    const struct {
        const char* now;
        const char* configured;
        bool inside;
    } cases[] = {
        {"07:59:55", "08:00:00", false},
        {"07:59:56", "08:00:00", true},
        {"08:00:00", "08:00:00", true},
        {"08:00:04", "08:00:00", true},
        {"08:00:05", "08:00:00", false},
        // Near midnight the window stops at the end of the day.
        {"23:59:54", "23:59:58", true},
        {"23:59:59", "23:59:58", true},
        {"00:00:00", "23:59:58", false},
        {"00:00:02", "23:59:58", false},
        {"00:00:00", "00:00:02", true},
        {"23:59:59", "00:00:02", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::inUploadWindow(at(c.now), at(c.configured)), c.inside) << c.now << " " << c.configured;
}

TEST(DailyScheduleTest, WindowPassedOnlyWhenBothTicksLieOutsideItOnEitherSide)
{
    const struct {
        const char* earlier;
        const char* later;
        bool passed;
    } cases[] = {
        {"07:59:55", "08:00:05", true},  {"07:00:00", "09:00:00", true},
        {"07:59:56", "08:00:05", false}, // the earlier tick was inside the window
        {"07:59:55", "08:00:04", false}, // the later tick is inside
        {"07:59:40", "07:59:55", false}, // the window has not come yet
        {"08:00:05", "08:30:00", false}, // it had passed before
        {"09:00:00", "07:00:00", false}, // the clock went back
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::windowPassedBetween(at(c.earlier), at(c.later), QTime(8, 0)), c.passed)
            << c.earlier << " " << c.later;
}

TEST(DailyScheduleTest, CountdownRunsToTheConfiguredTimeThenToTheNextDays)
{
    const struct {
        const char* now;
        const char* configured;
        const char* panel;
    } cases[] = {
        {"07:59:59", "08:00:00", "00:00:01秒后执行任务。"}, {"08:00:00", "08:00:00", "00:00:00秒后执行任务。"},
        {"08:00:01", "08:00:00", "23:59:59秒后执行任务。"}, {"06:58:55", "08:00:00", "01:01:05秒后执行任务。"},
        {"00:00:01", "23:59:58", "23:59:57秒后执行任务。"}, {"23:59:59", "00:00:00", "00:00:01秒后执行任务。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::countdownPanelText(true, at(c.now), at(c.configured)), QString::fromUtf8(c.panel))
            << c.now << " " << c.configured;
}

TEST(DailyScheduleTest, CountdownTextFormatsPartsAsPrintfDoes)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {5, "00:00:05"},
        {3661, "01:01:01"},
        {86399, "23:59:59"},
        {360000, "100:00:00"},
        // Truncating division gives each part the sign; "%-.2d" keeps two digits after the sign.
        {-1, "00:00:-01"},
        {-3661, "-01:-01:-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailySchedule::countdownText(c.seconds),
                  QString::fromLatin1(c.text) + QStringLiteral("秒后执行任务。"))
            << c.seconds;
}

TEST(DailyScheduleTest, PanelsShowTheScheduleOrThatItIsOff)
{
    EXPECT_EQ(DailySchedule::schedulePanelText(true, QTime(8, 30), longTime),
              QStringLiteral(" 定时上报时间：08:30:00"));
    EXPECT_EQ(DailySchedule::schedulePanelText(false, QTime(8, 30), longTime), QStringLiteral("定时上报：未开启"));
    EXPECT_EQ(DailySchedule::countdownPanelText(false, QTime(7, 0), QTime(8, 0)), QString());
}

} // namespace
} // namespace tevrok
