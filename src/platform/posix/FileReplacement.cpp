#include "platform/FileReplacement.h"

#include "platform/posix/NoFollow.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(FileReplacement::Step step, int error)
{
    throw FileReplacement::Failure(step, nofollow::reasonOf(error), error > 0 ? error : 0);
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

// Starts the disk's writing of the bytes written since the last call, once a MiB of them has
// gathered, without waiting for it: the flush at the end then waits for what remains. Only a
// hint; the flush reports any failure.
class Writeback {
public:
    explicit Writeback(int fd) : fd_(fd) {}
    void written(off_t end)
    {
#if defined(__linux__)
        if (end - started_ < (off_t(1) << 20))
            return;
        ::sync_file_range(fd_, started_, end - started_, SYNC_FILE_RANGE_WRITE);
        started_ = end;
#else
        (void)end;
#endif
    }

private:
    int fd_;
    off_t started_ = 0;
};

int syncAndClose(int fd)
{
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// The file a path names, through a symbolic link whose owner could have made the file
// themselves: the running user, root, or the owner of the file it names. Anything else was put
// in the way by another user and is refused. The path itself when it names no link.
std::string resolved(const std::string& path)
{
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    struct stat target;
    const bool named = ::stat(path.c_str(), &target) == 0;
    if (link.st_uid != ::geteuid() && link.st_uid != 0 && !(named && target.st_uid == link.st_uid))
        fail(FileReplacement::Step::Create, ELOOP);
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real))
        return real;
    return path;
}

class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() { ::close(fd_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

namespace {

constexpr char temporaryLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t temporaryLetterCount = 6;

// Whether entry is the name of a new file made for a replacement of name: "." + name + "." and
// six letters.
bool isTemporaryOf(const std::string& entry, const std::string& name)
{
    const std::string prefix = "." + name + ".";
    if (entry.size() != prefix.size() + temporaryLetterCount || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::strchr(temporaryLetters, entry[i]))
            return false;
    return true;
}

} // namespace

int FileReplacement::createTemporary(const std::string&, const std::string& name, std::string& temporaryPath,
                                     Handle& handle)
{
    // Hidden, so that a desktop never shows a half-written launcher. Created with the usual
    // permissions, which the process's umask then narrows as for any new file.
    thread_local std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = "." + name + ".";
        for (std::size_t i = 0; i < temporaryLetterCount; ++i)
            candidate += temporaryLetters[generator() % (sizeof temporaryLetters - 1)];
        const int fd =
            ::openat(int(folderHandle_), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

void FileReplacement::removeLeftovers(const OwnFile& file)
{
    int error = 0;
    std::string name;
    const int folderFd = nofollow::openParent(file.folder(), file.inside(), name, false, error);
    if (folderFd < 0)
        return;
    const Folder folder(folderFd);
    const int listFd = ::dup(folder.get());
    DIR* list = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!list) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    bool removed = false;
    while (const dirent* entry = ::readdir(list)) {
        struct stat info {};
        if (isTemporaryOf(entry->d_name, name) &&
            ::fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            ::unlinkat(folder.get(), entry->d_name, 0) == 0)
            removed = true;
    }
    ::closedir(list);
    if (removed)
        nofollow::flushFolder(folder.get());
}

void FileReplacement::write(std::string_view content)
{
    write([content](const Put& put) { put(content); });
}

void FileReplacement::write(const Source& next)
{
    write([&next](const Put& put) {
        for (std::string_view piece = next(); !piece.empty() && put(piece); piece = next()) {
        }
    });
}

void FileReplacement::write(const Producer& produce)
{
    const OwnFile file = own_ ? *own_ : OwnFile::below(resolved(path_), 1);
    std::string name;
    int error = 0;
    nofollow::Sharing sharing;
    const int folderFd = nofollow::openParent(file.folder(), file.inside(), name, false, error, &sharing);
    if (folderFd < 0)
        fail(Step::Create, error);
    const Folder folder(folderFd);

    struct stat existing;
    const bool exists = ::fstatat(folder.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        fail(Step::Create, EISDIR);
    if (exists && S_ISLNK(existing.st_mode))
        fail(Step::Create, ELOOP);
    if (exists && !S_ISREG(existing.st_mode))
        throw Failure(Step::Create, nofollow::reasonOf(nofollow::notRegular));

    std::string temporary;
    Handle handle = -1;
    folderHandle_ = folder.get();
    error = createTemporary(file.folder(), name, temporary, handle);
    folderHandle_ = -1;
    if (error != 0) {
        if (exists && folderRefuses(error)) {
            std::string content;
            produce([&content](std::string_view piece) {
                content += piece;
                return true;
            });
            folderHandle_ = folder.get();
            try {
                writeInPlace(name, content);
            } catch (...) {
                folderHandle_ = -1;
                throw;
            }
            folderHandle_ = -1;
            return;
        }
        fail(Step::Create, error);
    }
    const int fd = int(handle);
    const auto removeTemporary = [&] { ::unlinkat(folder.get(), temporary.c_str(), 0); };

    if (kind_ == Kind::Program)
        error = ::fchmod(fd, 0755) == 0 ? 0 : errno;
    else if (exists) {
        error = ::fchmod(fd, existing.st_mode & 07777) == 0 ? 0 : errno;
        // Only a privileged process can give the file back to its owner; for anyone else the
        // replacement is the writer's own file, as a new file would be.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            errno = 0;
    }
    // The program's own files below its folders (log/) are shared as their folder says, and so
    // is every new file of its own; an existing one beside the program (tumbel.ini) keeps what
    // it has.
    if (error == 0 && own_ && (!exists || file.inside().find('/') != std::string::npos))
        sharing.share(fd, false, !exists);
    if (error == 0) {
        off_t at = 0;
        Writeback writeback(fd);
        try {
            produce([&](std::string_view piece) {
                if (error == 0)
                    error = writeAll(fd, piece, at);
                at += off_t(piece.size());
                if (error == 0)
                    writeback.written(at);
                return error == 0;
            });
        } catch (...) {
            // A failure that follows a failed write is the write's; any other is the producer's.
            if (error == 0) {
                ::close(fd);
                removeTemporary();
                throw;
            }
        }
    }
    if (error == 0)
        error = syncAndClose(fd);
    else
        ::close(fd);
    if (error == 0 && ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) != 0)
        error = errno;
    if (error != 0) {
        removeTemporary();
        fail(Step::Write, error);
    }
    // The new name must reach the disk as well as the new content.
    if ((error = nofollow::flushFolder(folder.get())) != 0)
        fail(Step::Write, error);
}

void FileReplacement::writeInPlace(const std::string& target, std::string_view content)
{
    int error = 0;
    const int fd = nofollow::openRegular(int(folderHandle_), target, O_RDWR, 0, error);
    if (fd < 0)
        throw Failure(Step::Create, nofollow::reasonOf(error));
    std::string old;
    if ((error = readAll(fd, old)) != 0) {
        ::close(fd);
        fail(Step::Create, error);
    }

    // The space first: a full disk then fails before a byte of the old content changes.
    if (content.size() > old.size()) {
        error = ::posix_fallocate(fd, 0, off_t(content.size()));
        if (error != 0 && error != EINVAL && error != EOPNOTSUPP) {
            // Blocks it may have taken beyond the old end are given back.
            if (::ftruncate(fd, off_t(old.size())) != 0)
                errno = 0;
            ::close(fd);
            fail(Step::Write, error);
        }
    }
    error = writeAll(fd, content, 0);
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
