#pragma once

#include <string>

namespace tevrok::platform {

// The short-date and long-time formats the program writes its dates and times with, as Qt
// format strings.
struct LocaleFormats {
    std::string shortDate;
    std::string longTime;

    // The formats the program sets for the user at every start.
    static LocaleFormats program() { return {"yyyy-MM-dd", "HH:mm:ss"}; }

    // Windows: reads the user's formats as they are when the process starts, sets the user's
    // short date to "yyyy-MM-dd" and time to "HH:mm:ss", broadcasts the change, and returns
    // the formats read first (the program keeps using those in this run).
    // POSIX: changes nothing of the user's settings and returns the program's formats.
    static LocaleFormats applyProgramFormats();
};

} // namespace tevrok::platform
