#pragma once

#include <string>
#include <string_view>

namespace tevrok::platform {

// The program's UTF-8 texts and the UTF-16 texts of the Win32 "W" functions.
class WideString {
public:
    // Invalid UTF-8 sequences become U+FFFD.
    static std::wstring fromUtf8(std::string_view utf8);
    // Unpaired surrogates become U+FFFD.
    static std::string toUtf8(std::wstring_view wide);
};

} // namespace tevrok::platform
