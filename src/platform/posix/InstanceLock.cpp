#include "platform/InstanceLock.h"

#include "platform/posix/NoFollow.h"
#include "platform/posix/PrivateFolder.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The lock file's access: read and write for each class of users that may write the folder,
// nothing for the others. A class that may only read the folder could otherwise open the file
// for reading and flock() it.
mode_t accessFor(const struct stat& folder)
{
    mode_t mode = 0600;
    if (folder.st_mode & S_IWGRP)
        mode |= 0060;
    if (folder.st_mode & S_IWOTH)
        mode |= 0006;
    return mode;
}

enum class Outcome { Owned, Held, Refused, Failed };

Outcome take(int fd, int& error)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Outcome::Owned;
    error = errno;
    return error == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
}

// The lock file in the installation folder. Refused: the folder takes no new file and has
// none, so the fallback may serve; Failed: there is a lock file that this user may not open
// for writing (or something else in its place), which leaves no lock at all.
Outcome lockInFolder(const std::string& folder, int& fd, int& error)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = errno;
        return Outcome::Failed;
    }
    struct stat folderInfo {};
    if (::fstat(dir, &folderInfo) != 0) {
        error = errno;
        ::close(dir);
        return Outcome::Failed;
    }
    bool made = false;
    fd = nofollow::openRegular(dir, InstanceLock::fileName, O_RDWR, 0, error);
    if (fd < 0 && error == ENOENT) {
        fd = nofollow::openRegular(dir, InstanceLock::fileName, O_RDWR | O_CREAT | O_EXCL, 0600, error);
        made = fd >= 0;
        if (fd < 0 && error == EEXIST)
            fd = nofollow::openRegular(dir, InstanceLock::fileName, O_RDWR, 0, error);
        else if (fd < 0 && (error == EACCES || error == EPERM || error == EROFS)) {
            ::close(dir);
            return Outcome::Refused;
        }
    }
    if (fd >= 0 && made) {
        // The group of the folder and its users' access, whoever made the file first.
        if (::fchown(fd, uid_t(-1), folderInfo.st_gid) != 0)
            errno = 0;
        if (::fchmod(fd, accessFor(folderInfo)) != 0 || nofollow::flushFolder(dir) != 0)
            errno = 0;
    } else if (fd >= 0) {
        // A lock file of this user's that gives more than the folder (the folder was narrowed
        // since) is narrowed too. Another user's, or one with other names, is left as it is.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
            (info.st_mode & 0777 & ~accessFor(folderInfo)) != 0 &&
            ::fchmod(fd, info.st_mode & accessFor(folderInfo)) != 0)
            errno = 0;
    }
    ::close(dir);
    if (fd < 0)
        return Outcome::Failed;
    const Outcome outcome = take(fd, error);
    if (outcome != Outcome::Owned) {
        ::close(fd);
        fd = -1;
    }
    return outcome;
}

std::string folderFile(const std::string& folder)
{
    return folder.back() == '/' ? folder + InstanceLock::fileName : folder + "/" + InstanceLock::fileName;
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

InstanceLock::InstanceLock(const std::string& folder) : InstanceLock(folder, PrivateFolder::lockFolders()) {}

InstanceLock::InstanceLock(const std::string& folder, const std::vector<std::string>& privateFolders)
{
    const std::string real = canonical(folder);
    path_ = folderFile(real);
    int fd = -1;
    int error = 0;
    const auto refuse = [this](int why) {
        reason_ = nofollow::reasonOf(why);
        refusal_ = why == ELOOP                  ? Refusal::Link
                   : why == nofollow::notRegular ? Refusal::NotRegular
                                                 : Refusal::SystemError;
        error_ = refusal_ == Refusal::SystemError ? why : 0;
    };
    switch (lockInFolder(real, fd, error)) {
    case Outcome::Owned:
        handle_ = fd;
        state_ = State::Owned;
        return;
    case Outcome::Held:
        state_ = State::HeldByAnother;
        return;
    case Outcome::Failed:
        refuse(error);
        return;
    case Outcome::Refused:
        break;
    }

    // A folder nobody may write, such as a read-only medium: a lock of this user's own, in a
    // folder of the user's that depends on the user id alone, so that every start of the user
    // finds it whatever its environment and nobody else can take it first or away.
    std::string tried;
    for (const std::string& lockFolder : privateFolders) {
        const std::string path = lockFolder + "/" + nameFor(real);
        if (!PrivateFolder::prepare(lockFolder)) {
            tried += (tried.empty() ? "" : "; ") + lockFolder + " is not a private folder of this user";
            continue;
        }
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            tried += (tried.empty() ? "" : "; ") + path + ": " + nofollow::reasonOf(errno);
            continue;
        }
        path_ = path;
        switch (take(fd, error)) {
        case Outcome::Owned:
            handle_ = fd;
            state_ = State::Owned;
            return;
        case Outcome::Held:
            state_ = State::HeldByAnother;
            break;
        default:
            refuse(error);
            break;
        }
        ::close(fd);
        return;
    }
    reason_ = "the folder takes no lock file and no folder of this user's own can hold one" +
              (tried.empty() ? std::string() : " (" + tried + ")");
    refusal_ = Refusal::NoPrivateFolder;
}

InstanceLock::~InstanceLock()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

} // namespace tevrok::platform
