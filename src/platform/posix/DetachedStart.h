#pragma once

#include <string>
#include <vector>

namespace tevrok::platform {

// Starts a command that outlives the program: run through /bin/sh in the background in a
// session of its own, without a terminal, inheriting the current directory. The shell that
// puts it in the background is waited for, so no child is left for the program to reap.
class DetachedStart {
public:
    // script: a /bin/sh command line that refers to its arguments as "$1", "$2", ...; it is
    // started in the background with input and output on /dev/null. When guard is not empty
    // it runs first, in the foreground, and a non-zero status stops the start.
    // Returns whether the command was started.
    static bool run(const std::string& guard, const std::string& script, const std::vector<std::string>& arguments);
};

} // namespace tevrok::platform
