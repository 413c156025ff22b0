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

Sharing Sharing::of(int folderFd)
{
    Sharing sharing;
    struct stat info {};
    // A folder everybody may write (/tmp) is no installation shared by a group.
    if (::fstat(folderFd, &info) != 0 || !(info.st_mode & S_IWGRP) || (info.st_mode & S_IWOTH))
        return sharing;
    sharing.shared_ = true;
    sharing.group_ = info.st_gid;
    sharing.others_ = info.st_mode & (S_IROTH | S_IXOTH);
    return sharing;
}

void Sharing::share(int fd, bool folder, bool made) const
{
    struct stat info {};
    if (!shared_ || ::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
        return;
    // The group first: a set-group-ID bit of a folder whose group is not the user's own would
    // be dropped.
    if (info.st_gid != group_ && ::fchown(fd, uid_t(-1), group_) != 0)
        return; // not a member of the folder's group: the file stays the user's alone
    const mode_t wanted = folder ? (S_ISGID | S_IRWXU | S_IRWXG | others_)
                                 : (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | (others_ & S_IROTH));
    const mode_t mode = made ? wanted : (info.st_mode & 07777) | wanted;
    if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        errno = 0; // what the file has still works for this user
}

int openParent(const std::string& folder, const std::string& below, std::string& leaf, bool create, int& error,
               Sharing* sharing)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    const Sharing shared = Sharing::of(fd);
    if (sharing)
        *sharing = shared;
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
        const bool made = create && ::mkdirat(fd, name.c_str(), 0777) == 0;
        if (made && (error = flushFolder(fd)) != 0) {
            ::close(fd);
            return -1;
        }
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = refusal(fd, name, errno);
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
        // Made now, or earlier with the umask of whoever came first.
        shared.share(fd, true, made);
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
        // A folder opened for reading is said as the system says a folder opened for writing.
        error = S_ISREG(info.st_mode) ? errno : S_ISDIR(info.st_mode) ? EISDIR : notRegular;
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
