#pragma once

#include <QTime>

namespace tevrok {

// The daily automatic upload's keys of tumbel.ini's section "option": start reads them, the
// settings page's switch and time picker change them as they change (an unsaved change counts
// at once), "保存设置" writes them back, and the schedule's watch reads them every second.
struct ScheduleSettings {
    bool on = false; // "dsopen"
    QTime time;      // "dstime"; midnight when the file holds no valid time
};

} // namespace tevrok
