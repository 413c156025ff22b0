#pragma once

#include <QString>
#include <QTime>

#include <string>

namespace tevrok {

// The texts that tell the state of the daily upload in the activity log: at start, after the
// log timestamp, and after a save of the settings, after the save's own date-time prefix.
// Both begin with a blank, as log texts do.
class ScheduleTexts {
public:
    // " 定时上报时间：" and the time in the long-time format (a Qt format string).
    static QString switchedOn(QTime time, const std::string& longTimeFormat);
    // " 定时上报：未开启".
    static QString switchedOff();
    // One of the two, as the switch stands.
    static QString state(bool on, QTime time, const std::string& longTimeFormat);
};

} // namespace tevrok
