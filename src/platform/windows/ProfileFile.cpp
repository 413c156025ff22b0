/*
 * Reads and writes single values of an INI file through the Windows profile functions, converting
 * between UTF-8 and UTF-16. Each call names the file anew, so no handle stays open between calls.
 */
#include "platform/ProfileFile.h"

#include "platform/windows/WideString.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

namespace tevrok::platform {

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

std::string ProfileFile::readString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const
{
    wchar_t buffer[bufferSize] = {};
    // A missing key or section gives defaultValue. The returned length leaves out the terminating
    // null, and a value too long for the buffer arrives cut short.
    const DWORD length = GetPrivateProfileStringW(
        WideString::fromUtf8(section).c_str(), WideString::fromUtf8(key).c_str(),
        WideString::fromUtf8(defaultValue).c_str(), buffer, bufferSize, WideString::fromUtf8(path_).c_str());
    return WideString::toUtf8(std::wstring_view(buffer, length));
}

void ProfileFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    if (!WritePrivateProfileStringW(WideString::fromUtf8(section).c_str(), WideString::fromUtf8(key).c_str(),
                                    WideString::fromUtf8(value).c_str(), WideString::fromUtf8(path_).c_str()))
        throw std::runtime_error("Unable to write to " + path_);
}

} // namespace tevrok::platform
