#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

std::string lockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && access(runtime, W_OK) == 0)
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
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
    const std::string path = lockFolder() + "/" + nameFor(folder);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
