#pragma once

#include <string>

namespace tevrok::platform {

// A folder that belongs to the running user alone, such as the one that holds the instance
// locks in the shared /tmp.
class PrivateFolder {
public:
    // Makes the folder with mode 0700 unless it exists. True when it is then a real folder (not
    // a symbolic link, not a file) owned by the effective user, with no access for the group or
    // others: anything else may have been put there by another user to take the lock away or
    // to redirect it, and is refused.
    static bool prepare(const std::string& path);

    // /tmp/tevrok-<uid>: one per user, found by every start of that user whatever its
    // environment (a desktop session, a timer, cron, a remote shell).
    static std::string lockFolder();
};

} // namespace tevrok::platform
