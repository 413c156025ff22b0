#include "platform/posix/PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

bool PrivateFolder::prepare(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string PrivateFolder::lockFolder()
{
    return "/tmp/tevrok-" + std::to_string(::geteuid());
}

} // namespace tevrok::platform
