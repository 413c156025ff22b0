#include "platform/InstanceLock.h"

#include "platform/posix/PrivateFolder.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

// The folder as the file system knows it, so that a start through a symbolic link or with a
// different trailing separator finds the same lock; the path as given when it cannot be
// resolved.
std::string canonical(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved))
        return resolved;
    return folder;
}

} // namespace

std::string InstanceLock::nameFor(const std::string& folder)
{
    // FNV-1a over the path: a fixed-length name for any path length, without separators.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char name[40];
    std::snprintf(name, sizeof name, "tevrok-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

InstanceLock::InstanceLock(const std::string& folder)
{
    // One lock per installation folder and user, in a folder that depends on the user id
    // alone: no environment variable decides where a start looks for it.
    const std::string lockFolder = PrivateFolder::lockFolder();
    if (!PrivateFolder::prepare(lockFolder))
        return;
    const std::string path = lockFolder + "/" + nameFor(canonical(folder));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        handle_ = fd;
        state_ = State::Owned;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::HeldByAnother : State::Failed;
    ::close(fd);
}

InstanceLock::~InstanceLock()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

} // namespace tevrok::platform
