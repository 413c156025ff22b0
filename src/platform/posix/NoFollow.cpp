#include "platform/posix/NoFollow.h"

#include "platform/OwnFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform::nofollow {

std::string reasonOf(int error)
{
    if (error == ELOOP)
        return OwnFile::linkRefused;
    if (error == notRegular)
        return OwnFile::notRegular;
    return std::strerror(error);
}

namespace {

// A name that O_NOFOLLOW refused is a link; ENOTDIR on the way may be a link to a folder too
// (O_DIRECTORY | O_NOFOLLOW reports either), so the name is looked at to tell them apart.
int refusal(int dirfd, const std::string& name, int error)
{
    struct stat info {};
    if (::fstatat(dirfd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            return ELOOP;
        if (error == ENOTDIR)
            return notRegular;
    }
    return error;
}

} // namespace

int openParent(const std::string& folder, const std::string& below, std::string& leaf, bool create, int& error)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    std::string::size_type start = 0;
    while (true) {
        const auto slash = below.find('/', start);
        if (slash == std::string::npos) {
            leaf = below.substr(start);
            return fd;
        }
        const std::string name = below.substr(start, slash - start);
        start = slash + 1;
        if (name.empty() || name == ".")
            continue;
        if (create && ::mkdirat(fd, name.c_str(), 0777) == 0) {
            if ((error = flushFolder(fd)) != 0) {
                ::close(fd);
                return -1;
            }
        }
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = refusal(fd, name, errno);
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
    }
}

int openRegular(int dirfd, const std::string& name, int flags, mode_t mode, int& error)
{
    const int fd = ::openat(dirfd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader refuses a writer with ENXIO: it is no regular file either.
        error = errno == ENXIO ? notRegular : refusal(dirfd, name, errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISREG(info.st_mode) ? errno : notRegular;
        ::close(fd);
        return -1;
    }
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            error = errno;
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

int flushFolder(int dirfd)
{
    return ::fsync(dirfd) == 0 ? 0 : errno;
}

} // namespace tevrok::platform::nofollow
