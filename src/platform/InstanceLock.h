#pragma once

#include <string>
#include <vector>

namespace tevrok::platform {

// The lock that lets one process run from an installation folder, whoever starts it. It is
// the file "tevrok.lock" in the installation folder itself, locked without waiting (flock()
// on POSIX systems, LockFileEx() on Windows) and never released on purpose: it goes away with
// the process. Every user who may write the folder shares it; the file gives no more access
// than the folder does, so someone who may not write the installation cannot open it, let
// alone hold it. Only where the folder cannot be written and no lock file has been made there
// does a start fall back to a lock that only its own user can take (POSIX: a file in a folder
// of the user's own, PrivateFolder::lockFolders(); Windows: a mutex named after the folder and
// the user).
class InstanceLock {
public:
    enum class State {
        Owned,         // this process holds the lock
        HeldByAnother, // another running process from the same folder holds it
        Failed         // no lock could be had: see path(), refusal(), error() and reason()
    };

    // Why a Failed lock could not be had.
    enum class Refusal {
        SystemError,     // the system refused: error()
        Link,            // a symbolic link in the lock file's place, which is not followed
        NotRegular,      // something that is no regular file (a FIFO, a device) in its place
        NoPrivateFolder, // the folder takes no lock file, and no folder of the user's own can
                         // hold the user's lock
    };

    static constexpr const char* fileName = "tevrok.lock";

    // folder: the full path of the executable's folder, UTF-8, with its trailing separator.
    explicit InstanceLock(const std::string& folder);
    // privateFolders: where a lock of the user's own is tried, in order, when the folder takes
    // no lock file (POSIX; the Windows fallback is a mutex and needs none).
    InstanceLock(const std::string& folder, const std::vector<std::string>& privateFolders);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return state_; }
    // The lock that was tried last: the lock file's path, or the fallback's name.
    const std::string& path() const { return path_; }
    // Why a Failed lock could not be had, as the system says it (for the lock file, and for
    // the fallback when there was one to try).
    const std::string& reason() const { return reason_; }
    Refusal refusal() const { return refusal_; }
    // The system's error number of a SystemError refusal (errno, or GetLastError() on
    // Windows); 0 otherwise.
    int error() const { return error_; }

    // The fallback's name for a folder: the same for every start from one folder and
    // different for different folders.
    static std::string nameFor(const std::string& folder);

private:
    State state_ = State::Failed;
    long long handle_ = -1;
    [[maybe_unused]] bool lockFile_ = false; // Windows: handle_ is the lock file, not the fallback's mutex
    std::string path_;
    std::string reason_;
    Refusal refusal_ = Refusal::SystemError;
    int error_ = 0;
};

} // namespace tevrok::platform
