#include "schedule/ScheduleTexts.h"

namespace tevrok {

QString ScheduleTexts::switchedOn(QTime time, const std::string& longTimeFormat)
{
    return QStringLiteral(" 定时上报时间：") + time.toString(QString::fromStdString(longTimeFormat));
}

QString ScheduleTexts::switchedOff()
{
    return QStringLiteral(" 定时上报：未开启");
}

QString ScheduleTexts::state(bool on, QTime time, const std::string& longTimeFormat)
{
    return on ? switchedOn(time, longTimeFormat) : switchedOff();
}

} // namespace tevrok
