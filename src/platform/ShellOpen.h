#pragma once

#include <string>

namespace tevrok::platform {

// Hands a file to the system to open with the default action for its type (an exported
// spreadsheet opens in the spreadsheet program), in a normal window. The call does not wait
// for the opening program.
class ShellOpen {
public:
    // path: UTF-8. Returns whether the system accepted the request; what the opening program
    // then does is not known here.
    // Windows: ShellExecuteW with the verb "open" (COM must be initialised on the thread).
    // POSIX: xdg-open, started detached in a session of its own.
    static bool open(const std::string& path);
};

} // namespace tevrok::platform
