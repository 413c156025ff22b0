#pragma once

#include <string>
#include <string_view>

namespace tevrok::platform {

// A Windows date or time format picture (LOCALE_SSHORTDATE, LOCALE_STIMEFORMAT) as a Qt
// format string, so the program can keep writing dates and times as the user's formats said
// when it started.
class FormatPicture {
public:
    // "yyyy/M/d" stays "yyyy/M/d", "tt h:mm:ss" becomes "AP h:mm:ss". Quoted literals stay
    // quoted; other letters that are no Windows code are quoted so that Qt leaves them alone;
    // the era (g, gg) has no Qt code and is left out. UTF-8 in and out.
    static std::string toQt(std::string_view picture);
};

} // namespace tevrok::platform
