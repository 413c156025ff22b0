#include "platform/Clock.h"

#include <windows.h>

namespace tevrok::platform {

std::uint32_t systemTickCount()
{
    // The 32-bit counter on purpose: the program's waits are written for its wrap-around.
    return GetTickCount();
}

} // namespace tevrok::platform
