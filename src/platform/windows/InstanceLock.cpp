#include "platform/InstanceLock.h"

#include "platform/windows/WideString.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace tevrok::platform {

std::string InstanceLock::nameFor(const std::string& folder)
{
    // Windows file names ignore case, and a start through a shortcut may spell the folder
    // differently from a start in Explorer, so the path is folded to upper case first. The
    // hash (FNV-1a over the UTF-16 units) gives a name without backslashes whose length does
    // not depend on the path's, well inside the limit of kernel object names.
    std::wstring path = WideString::fromUtf8(folder);
    if (!path.empty())
        CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (wchar_t unit : path) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 0x100000001b3ULL;
    }
    char name[40];
    std::snprintf(name, sizeof name, "tevrok-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

InstanceLock::InstanceLock(const std::string& folder)
{
    // Local\: the namespace of the user's session, which is what a name without a prefix
    // means in a terminal-server session anyway. A mutex in Global\ created by another user
    // would be refused with "access denied" rather than found, so it would not keep out a
    // second user's copy either.
    const std::wstring name = L"Local\\" + WideString::fromUtf8(nameFor(folder));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return;
    handle_ = reinterpret_cast<long long>(mutex);
    switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED: // its last owner ended without releasing it: ours now
        state_ = State::Owned;
        break;
    case WAIT_TIMEOUT:
        state_ = State::HeldByAnother;
        break;
    default:
        state_ = State::Failed;
        break;
    }
}

InstanceLock::~InstanceLock()
{
    if (handle_ == -1)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    if (state_ == State::Owned)
        ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace tevrok::platform
