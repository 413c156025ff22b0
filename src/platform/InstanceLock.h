#pragma once

#include <string>

namespace tevrok::platform {

// A system-wide lock that lets one process per installation folder run. The lock is taken
// without waiting and never released on purpose: it goes away with the process.
// On Windows it is a named mutex; on POSIX systems an flock() on a file in the user's own
// folder /tmp/tevrok-<uid>, named after the installation folder.
class InstanceLock {
public:
    enum class State {
        Owned,          // this process holds the lock
        HeldByAnother,  // another running process from the same folder holds it
        Failed          // the lock could not be created or taken; the program starts anyway
    };

    // folder: the full path of the executable's folder, UTF-8, with its trailing separator.
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }

    // The name under which the lock for a folder is known to the system; the same for every
    // start from one folder and different for different folders.
    static std::string nameFor(const std::string& folder);

private:
    State state_ = State::Failed;
    long long handle_ = -1;
};

} // namespace tevrok::platform
