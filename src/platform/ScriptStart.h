#pragma once

#include <string>

namespace tevrok::platform {

// Starts a script of the system's command processor and returns without waiting for it: the
// update script has to outlive the program, which it ends and replaces.
class ScriptStart {
public:
    // scriptPath: UTF-8, absolute or relative to the current directory. Returns whether the
    // command processor was started.
    // The script runs in the program's current directory.
    // Windows: cmd.exe (%ComSpec%) runs the .cmd file in a console window of its own. Its
    // command line names the script relative to the current directory, where cmd would expand
    // a %VARIABLE% in a folder's name; a script whose path still holds a '%' there (one outside
    // the current directory below a folder so named) is not started.
    // POSIX: /bin/sh runs it detached, in a session of its own, without a terminal.
    static bool start(const std::string& scriptPath);
};

} // namespace tevrok::platform
