/*
 * Turns a Windows error code into UTF-8 text, with the number in hexadecimal when the system has
 * no text for it.
 */
#include "platform/windows/SystemMessage.h"

#include "platform/windows/WideString.h"

#include <windows.h>

#include <cstdio>

namespace tevrok::platform {

std::string SystemMessage::of(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast and the
    // LocalFree. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (!text.empty())
        return WideString::toUtf8(text);
    char fallback[32];
    // Code 5 would read "error 0x00000005".
    std::snprintf(fallback, sizeof fallback, "error 0x%08lx", code);
    return fallback;
}

} // namespace tevrok::platform
