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
};

} // namespace tevrok
