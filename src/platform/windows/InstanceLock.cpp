#include "platform/InstanceLock.h"

#include "platform/windows/SystemMessage.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <sddl.h>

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

namespace {

// The running user's SID as text ("S-1-5-21-..."); empty when it cannot be had.
std::wstring userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::wstring text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

} // namespace

namespace {

// The lock file in the installation folder, opened without following a link in its place and
// locked without waiting. A new file takes the folder's inherited access, so only those who may
// write the folder can open it for writing. Returns INVALID_HANDLE_VALUE with error set.
HANDLE lockInFolder(const std::wstring& path, bool& held, DWORD& error)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(file);
        error = ERROR_CANT_ACCESS_FILE;
        return INVALID_HANDLE_VALUE;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        error = GetLastError();
        held = error == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

InstanceLock::InstanceLock(const std::string& folder, const std::vector<std::string>&) : InstanceLock(folder) {}

InstanceLock::InstanceLock(const std::string& folder)
{
    std::string file = folder;
    if (!file.empty() && file.back() != '\\' && file.back() != '/')
        file += '\\';
    file += fileName;
    path_ = file;
    bool held = false;
    DWORD error = 0;
    const HANDLE lock = lockInFolder(WideString::fromUtf8(file), held, error);
    if (lock != INVALID_HANDLE_VALUE) {
        lockFile_ = true;
        handle_ = reinterpret_cast<long long>(lock);
        state_ = State::Owned;
        return;
    }
    if (held) {
        state_ = State::HeldByAnother;
        return;
    }
    reason_ = SystemMessage::of(error);
    error_ = static_cast<int>(error);
    // Only a folder that takes no file falls back to the user's own mutex.
    if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT && error != ERROR_PATH_NOT_FOUND)
        return;

    // Global\ with the user's SID in the name: one lock per installation folder and user, seen
    // from every session of that user, so that a scheduled task running in a session of its
    // own (or in none) and the window on the desktop find each other. A name taken by another
    // user's mutex is refused with "access denied" and counts as a failure.
    const std::wstring sid = userSid();
    if (sid.empty())
        return;
    const std::wstring name = L"Global\\" + WideString::fromUtf8(nameFor(folder)) + L"-" + sid;
    path_ = WideString::toUtf8(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        error_ = static_cast<int>(GetLastError());
        reason_ = SystemMessage::of(static_cast<DWORD>(error_));
        return;
    }
    reason_.clear();
    error_ = 0;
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
    HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    if (lockFile_) {
        CloseHandle(handle);
        return;
    }
    if (state_ == State::Owned)
        ReleaseMutex(handle);
    CloseHandle(handle);
}

} // namespace tevrok::platform
