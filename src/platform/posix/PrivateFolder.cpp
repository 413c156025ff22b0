#include "platform/posix/PrivateFolder.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

// A folder of the user's own that nobody else may write into (the group may, when it is the
// user's own group): nobody else can put a name of theirs in it.
bool ownedAlone(const std::string& path, gid_t ownGroup)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() || (info.st_mode & S_IWOTH))
        return false;
    return !(info.st_mode & S_IWGRP) || info.st_gid == ownGroup;
}

} // namespace

bool PrivateFolder::prepare(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::vector<std::string> PrivateFolder::lockFolders()
{
    std::vector<std::string> folders;
    // The user database rather than $HOME, which a sudo or a service may set to someone else's.
    passwd entry{};
    passwd* found = nullptr;
    char buffer[16384];
    const bool known = ::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found;
    const gid_t ownGroup = known ? entry.pw_gid : gid_t(-1);
    if (known && ownedAlone(entry.pw_dir, ownGroup)) {
        std::string home = entry.pw_dir;
        if (home.back() != '/')
            home += '/';
        folders.push_back(home + ".tevrok");
    }
    const std::string runtime = "/run/user/" + std::to_string(::geteuid());
    if (ownedAlone(runtime, ownGroup))
        folders.push_back(runtime + "/tevrok");
    return folders;
}

} // namespace tevrok::platform
