#pragma once

#include <QString>

namespace tevrok {

// Where the program's operations write their activity-log lines: the window's log view, or the
// day's file directly when the program runs without a window.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Appends the log timestamp of now followed by text; the texts begin with a blank by
    // convention.
    virtual void add(const QString& text) = 0;
    // The folder of the day's log files. Send-log rows the database refused are kept there
    // until it takes them.
    virtual QString folder() const = 0;
};

} // namespace tevrok
