#include "platform/ScriptStart.h"

#include "platform/posix/DetachedStart.h"

namespace tevrok::platform {

bool ScriptStart::start(const std::string& scriptPath)
{
    return DetachedStart::run({}, "exec /bin/sh \"$1\"", {scriptPath});
}

} // namespace tevrok::platform
