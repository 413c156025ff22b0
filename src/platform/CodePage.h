#pragma once

#include <string>
#include <string_view>

namespace tevrok::platform {

// The system's 8-bit code page: the ANSI code page on Windows, the locale's character set on
// POSIX systems (a plain "C" locale counts as UTF-8). Text files the program shares with the
// billing system and with other programs of the machine are in this code page.
class CodePage {
public:
    // UTF-8 to the system code page; characters it cannot represent become '?'.
    static std::string fromUtf8(std::string_view utf8);
    // The system code page to UTF-8.
    static std::string toUtf8(std::string_view bytes);

    // The same conversions for a named character set (iconv names such as "GBK"), so the
    // conversion can be checked whatever the machine's locale is.
    static std::string fromUtf8(std::string_view utf8, const char* charset);
    static std::string toUtf8(std::string_view bytes, const char* charset);

    // The name of the system code page.
    static std::string systemName();
};

} // namespace tevrok::platform
