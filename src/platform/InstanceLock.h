#pragma once

#include <string>

namespace tevrok::platform {

// The lock that lets one process run from an installation folder, whoever starts it. It is
// the file "tevrok.lock" in the installation folder itself, locked without waiting (flock()
// on POSIX systems, LockFileEx() on Windows) and never released on purpose: it goes away with
// the process. Every user who may write the folder shares it; the file gives no more access
// than the folder does, so someone who may not write the installation cannot open it, let
// alone hold it. Only where the folder cannot be written and no lock file has been made there
// does a start fall back to a lock that only its own user can take (POSIX: a file in the
// user's private /tmp/tevrok-<uid>; Windows: a mutex named after the folder and the user).
class InstanceLock {
public:
    enum class State {
        Owned,         // this process holds the lock
        HeldByAnother, // another running process from the same folder holds it
        Failed         // no lock could be had: see path() and reason()
    };

    static constexpr const char* fileName = "tevrok.lock";

    // folder: the full path of the executable's folder, UTF-8, with its trailing separator.
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // The lock that was tried last: the lock file's path, or the fallback's name.
    const std::string& path() const { return path_; }
    // Why a Failed lock could not be had, as the system says it (for the lock file, and for
    // the fallback when there was one to try).
    const std::string& reason() const { return reason_; }

    // The fallback's name for a folder: the same for every start from one folder and
    // different for different folders.
    static std::string nameFor(const std::string& folder);

private:
    State state_ = State::Failed;
    long long handle_ = -1;
    [[maybe_unused]] bool lockFile_ = false; // Windows: handle_ is the lock file, not the fallback's mutex
    std::string path_;
    std::string reason_;
};

} // namespace tevrok::platform
