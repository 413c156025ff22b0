#include "platform/ShellOpen.h"

#include "platform/posix/DetachedStart.h"

namespace tevrok::platform {

bool ShellOpen::open(const std::string& path)
{
    // xdg-open picks the desktop's program for the file's type.
    return DetachedStart::run("command -v xdg-open >/dev/null", "exec xdg-open \"$1\"", {path});
}

} // namespace tevrok::platform
