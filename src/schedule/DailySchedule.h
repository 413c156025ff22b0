#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include <string>

namespace tevrok {

// The arithmetic of the daily upload and of the rollover shortly after midnight, as plain
// functions of the time of day. Times of day are compared to the whole second the way the
// user's long-time format writes them, and distances do not wrap around midnight: 23:59:58 and
// 00:00:01 are 86397 seconds apart, so a window never reaches into the next day.
class DailySchedule {
public:
    // The rollover runs while now is less than two seconds from 00:03:00.
    static constexpr int rolloverWindowSeconds = 2;
    // The upload page comes to the front and the upload is armed while now is less than five
    // seconds from the configured time: the nine ticks from four seconds before to four after.
    static constexpr int uploadWindowSeconds = 5;
    static constexpr int secondsPerDay = 86400;
    static QTime rolloverTime() { return QTime(0, 3, 0); }

    // The time written with the long-time format (a Qt format string) and read back with it:
    // the fraction of the second, and whatever else the format leaves out, is dropped. A text
    // the format cannot read back throws std::runtime_error.
    static QTime throughFormat(QTime time, const std::string& longTimeFormat);
    // The program clock's local date with its time of day passed through the long-time format.
    static QDateTime now(const std::string& longTimeFormat);

    // The absolute difference in whole seconds (milliseconds divided by 1000, truncated).
    static int distance(QTime a, QTime b);
    static bool inRolloverWindow(QTime now);
    static bool inUploadWindow(QTime now, QTime configured);
    // Whether the whole upload window lies strictly between two ticks of one day: the earlier
    // tick came before the window opened and the later one after it closed.
    static bool windowPassedBetween(QTime earlier, QTime later, QTime configured);

    // Seconds until the configured time: the distance while now is not later than it, else
    // the time left until the configured time of the next day.
    static int countdown(QTime now, QTime configured);
    // Hours, minutes and seconds of the count, each formatted as C's "%-.2d" does (at least two
    // digits, a minus sign before negative ones), then "秒后执行任务。".
    static QString countdownText(int seconds);

    // Status panel 0: " 定时上报时间：" and the configured time in the long-time format while the
    // schedule is on, "定时上报：未开启" while it is off.
    static QString schedulePanelText(bool on, QTime configured, const std::string& longTimeFormat);
    // Status panel 1: the countdown text while the schedule is on, empty while it is off.
    static QString countdownPanelText(bool on, QTime now, QTime configured);
};

} // namespace tevrok
