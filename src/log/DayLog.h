#pragma once

#include "log/LogSink.h"

namespace tevrok {

// The activity log as the daily schedule drives it: its lines, and the switch to the new day's
// file around midnight.
class DayLog : public LogSink {
public:
    // The log's part of the daily rollover: saves, and switches to the new day's file when the
    // day has changed. Whether it switched.
    virtual bool rollover() = 0;
    // A new day's rollover that failed and has not switched yet.
    virtual bool rolloverDue() const = 0;
};

} // namespace tevrok
