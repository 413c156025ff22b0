#pragma once

#include <string>
#include <vector>

namespace tevrok::platform {

// A folder that belongs to the running user alone, such as the one that holds the user's own
// instance locks.
class PrivateFolder {
public:
    // Makes the folder with mode 0700 unless it exists. True when it is then a real folder (not
    // a symbolic link, not a file) owned by the effective user, with no access for the group or
    // others: anything else may have been put there by another user to take the lock away or
    // to redirect it, and is refused.
    static bool prepare(const std::string& path);

    // The folders a lock of the user's own may be kept in, in the order they are tried:
    // ".tevrok" in the user's home folder as the user database names it, then "tevrok" in the
    // runtime folder the system keeps for the user (/run/user/<uid>). Both are the same for
    // every start of the user whatever its environment (a desktop session, a timer, cron, a
    // remote shell), and each is offered only inside a folder of the user's own that nobody
    // else may write, so that no other user can make the folder first. Empty when there is
    // neither.
    static std::vector<std::string> lockFolders();
};

} // namespace tevrok::platform
