#include "platform/ShellOpen.h"

#include "platform/windows/WideString.h"

// windows.h comes before the shell headers, which need its definitions.
#include <windows.h>

#include <shellapi.h>

namespace tevrok::platform {

bool ShellOpen::open(const std::string& path)
{
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", WideString::fromUtf8(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success as a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace tevrok::platform
