#pragma once

#include <QDate>
#include <QDateTime>

namespace tevrok {

// The program clock (platform::Clock::current(), which tests replace) read as local date and
// time: what every date and time text of the program and every "today" start from.
class ProgramClock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
};

} // namespace tevrok
