#include "platform/HeldFile.h"

#include "platform/windows/SystemMessage.h"
#include "platform/windows/WideString.h"

#include <windows.h>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(DWORD error)
{
    throw OwnFile::Failure(SystemMessage::of(error), static_cast<int>(error));
}

HANDLE handleOf(long long handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

HeldFile::HeldFile(const OwnFile& file)
{
    // The size tells whether it is a file of the program's own: no link in the way, a regular
    // file (OwnFile's own checks).
    (void)file.size();
    // Others may read it (the update script's copy does), but neither write, rename nor delete
    // it while it is held.
    const HANDLE handle = CreateFileW(WideString::fromUtf8(file.path()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(handle);
        throw OwnFile::Failure(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? OwnFile::linkRefused
                                                                                    : OwnFile::notRegular);
    }
    handle_ = reinterpret_cast<long long>(handle);
}

HeldFile::~HeldFile()
{
    close();
}

HeldFile::HeldFile(HeldFile&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

void HeldFile::close()
{
    if (handle_ != -1)
        CloseHandle(handleOf(handle_));
    handle_ = -1;
}

std::string HeldFile::read(std::size_t limit) const
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handleOf(handle_), start, nullptr, FILE_BEGIN))
        fail(GetLastError());
    std::string content;
    char buffer[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), buffer, sizeof buffer, &got, nullptr))
            fail(GetLastError());
        if (got == 0)
            return content;
        content.append(buffer, got);
        if (content.size() > limit)
            throw OwnFile::Failure(OwnFile::pastLimitReason(limit));
    }
}

} // namespace tevrok::platform
