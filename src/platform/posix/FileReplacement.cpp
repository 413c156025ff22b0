#include "platform/FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(FileReplacement::Step step, int error)
{
    throw FileReplacement::Failure(step, std::strerror(error));
}

// The folder's refusal to take a new file, as opposed to a fault of the disk or the name.
bool folderRefuses(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

int writeAll(int fd, std::string_view data, off_t at)
{
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A short write on a full disk is followed by one that fails with the reason.
        data.remove_prefix(std::size_t(n));
        at += n;
    }
    return 0;
}

int readAll(int fd, std::string& data)
{
    char buffer[65536];
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        data.append(buffer, std::size_t(n));
        at += n;
    }
}

int syncAndClose(int fd)
{
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// The file a path names, through symbolic links; the path itself when it names none yet.
std::string resolved(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char target[PATH_MAX];
    if (::realpath(path.c_str(), target))
        return target;
    return path;
}

} // namespace

int FileReplacement::createTemporary(const std::string& folder, const std::string& name, std::string& temporaryPath,
                                     Handle& handle)
{
    // Hidden, so that a desktop never shows a half-written launcher. Created with the usual
    // permissions, which the process's umask then narrows as for any new file.
    thread_local std::mt19937 generator{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "/." + name + ".";
        for (int i = 0; i < 6; ++i)
            candidate += letters[generator() % (sizeof letters - 1)];
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporaryPath = candidate;
            handle = fd;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

void FileReplacement::write(std::string_view content)
{
    const std::string target = resolved(path_);
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    struct stat existing;
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        fail(Step::Create, EISDIR);

    std::string temporary;
    Handle handle = -1;
    if (const int error = createTemporary(folder, name, temporary, handle)) {
        if (exists && S_ISREG(existing.st_mode) && folderRefuses(error))
            return writeInPlace(target, content);
        fail(Step::Create, error);
    }
    const int fd = int(handle);

    int error = 0;
    if (kind_ == Kind::Program)
        error = ::fchmod(fd, 0755) == 0 ? 0 : errno;
    else if (exists) {
        error = ::fchmod(fd, existing.st_mode & 07777) == 0 ? 0 : errno;
        // Only a privileged process can give the file back to its owner; for anyone else the
        // replacement is the writer's own file, as a new file would be.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            errno = 0;
    }
    if (error == 0)
        error = writeAll(fd, content, 0);
    if (error == 0)
        error = syncAndClose(fd);
    else
        ::close(fd);
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(Step::Write, error);
    }
}

void FileReplacement::writeInPlace(const std::string& target, std::string_view content)
{
    const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail(Step::Create, errno);
    std::string old;
    if (const int error = readAll(fd, old)) {
        ::close(fd);
        fail(Step::Create, error);
    }

    // The space first: a full disk then fails before a byte of the old content changes.
    if (content.size() > old.size()) {
        const int error = ::posix_fallocate(fd, 0, off_t(content.size()));
        if (error != 0 && error != EINVAL && error != EOPNOTSUPP) {
            // Blocks it may have taken beyond the old end are given back.
            if (::ftruncate(fd, off_t(old.size())) != 0)
                errno = 0;
            ::close(fd);
            fail(Step::Write, error);
        }
    }
    int error = writeAll(fd, content, 0);
    if (error == 0 && content.size() < old.size() && ::ftruncate(fd, off_t(content.size())) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        // As much of the old content back as the disk takes; the old bytes fitted before.
        if (writeAll(fd, old, 0) == 0 && ::ftruncate(fd, off_t(old.size())) == 0)
            ::fsync(fd);
        ::close(fd);
        fail(Step::Write, error);
    }
    if (::close(fd) != 0)
        fail(Step::Write, errno);
}

} // namespace tevrok::platform
