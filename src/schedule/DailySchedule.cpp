#include "schedule/DailySchedule.h"

#include "runtime/ProgramClock.h"
#include "schedule/ScheduleTexts.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tevrok {

QTime DailySchedule::throughFormat(QTime time, const std::string& longTimeFormat)
{
    const QString format = QString::fromStdString(longTimeFormat);
    const QString text = time.toString(format);
    const QTime read = QTime::fromString(text, format);
    if (!read.isValid())
        throw std::runtime_error(QStringLiteral("'%1' is not a valid time").arg(text).toStdString());
    return read;
}

QDateTime DailySchedule::now(const std::string& longTimeFormat)
{
    const QDateTime at = ProgramClock::now();
    return QDateTime(at.date(), throughFormat(at.time(), longTimeFormat));
}

int DailySchedule::distance(QTime a, QTime b)
{
    return std::abs(a.msecsSinceStartOfDay() - b.msecsSinceStartOfDay()) / 1000;
}

bool DailySchedule::inRolloverWindow(QTime now)
{
    return distance(now, rolloverTime()) < rolloverWindowSeconds;
}

bool DailySchedule::inUploadWindow(QTime now, QTime configured)
{
    return distance(now, configured) < uploadWindowSeconds;
}

bool DailySchedule::windowPassedBetween(QTime earlier, QTime later, QTime configured)
{
    return earlier < configured && !inUploadWindow(earlier, configured) && later > configured &&
           !inUploadWindow(later, configured);
}

int DailySchedule::countdown(QTime now, QTime configured)
{
    const int d = distance(configured, now);
    return now <= configured ? d : secondsPerDay - d;
}

QString DailySchedule::countdownText(int seconds)
{
    // Division truncates toward zero, so a negative count gives negative parts, each printed
    // with its sign as printf prints it.
    const int hours = seconds / 3600;
    const int rest = seconds % 3600;
    char text[48];
    std::snprintf(text, sizeof text, "%-.2d:%-.2d:%-.2d", hours, rest / 60, rest % 60);
    return QString::fromLatin1(text) + QStringLiteral("秒后执行任务。");
}

QString DailySchedule::schedulePanelText(bool on, QTime configured, const std::string& longTimeFormat)
{
    // The panel shows the "off" text without the leading blank that log texts begin with.
    return on ? ScheduleTexts::switchedOn(configured, longTimeFormat) : ScheduleTexts::switchedOff().mid(1);
}

QString DailySchedule::countdownPanelText(bool on, QTime now, QTime configured)
{
    return on ? countdownText(countdown(now, configured)) : QString();
}

} // namespace tevrok
