#include "platform/LocaleFormats.h"
#include "platform/windows/FormatPicture.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

using tevrok::platform::FormatPicture;
using tevrok::platform::LocaleFormats;
using tevrok::platform::WideString;

namespace {

std::string userPicture(LCTYPE type)
{
    wchar_t picture[256] = {};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, picture, 256);
    return length > 0 ? WideString::toUtf8(std::wstring_view(picture, static_cast<std::size_t>(length - 1))) : "";
}

} // namespace

WIN_TEST(ProgramFormatsAreSetAndTheUsersFormatsReturned)
{
    // The formats of a Chinese Windows with a 12-hour clock chosen by the user.
    REQUIRE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, L"yyyy/M/d"));
    REQUIRE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, L"tt h:mm:ss"));

    const LocaleFormats before = LocaleFormats::applyProgramFormats();
    CHECK_EQ(before.shortDate, std::string("yyyy/M/d"));
    CHECK_EQ(before.longTime, std::string("AP h:mm:ss"));

    CHECK_EQ(userPicture(LOCALE_SSHORTDATE), std::string("yyyy-MM-dd"));
    CHECK_EQ(userPicture(LOCALE_STIMEFORMAT), std::string("HH:mm:ss"));
    // Other programs format with them from now on.
    const SYSTEMTIME afternoon{2024, 3, 5, 1, 14, 5, 9, 0};
    wchar_t text[64] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &afternoon, nullptr, text, 64);
    CHECK_EQ(WideString::toUtf8(text), std::string("2024-03-01"));
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &afternoon, nullptr, text, 64);
    CHECK_EQ(WideString::toUtf8(text), std::string("14:05:09"));

    // The next start finds the program's own formats.
    const LocaleFormats next = LocaleFormats::applyProgramFormats();
    CHECK_EQ(next.shortDate, LocaleFormats::program().shortDate);
    CHECK_EQ(next.longTime, LocaleFormats::program().longTime);
}

WIN_TEST(WindowsPicturesBecomeQtFormats)
{
    struct Case {
        const char* windows;
        const char* qt;
    };
    static constexpr Case cases[] = {
        {"yyyy/M/d", "yyyy/M/d"},
        {"yyyy-MM-dd", "yyyy-MM-dd"},
        {"dddd, MMMM d, yyyy", "dddd, MMMM d, yyyy"},
        {"d.M.yy", "d.M.yy"},
        {"yyyy'年'M'月'd'日'", "yyyy'年'M'月'd'日'"},
        {"gg yyyy/M/d", "yyyy/M/d"}, // the era has no Qt code
        {"tt h:mm:ss", "AP h:mm:ss"},
        {"h:mm:ss tt", "h:mm:ss AP"},
        {"H:mm:ss", "H:mm:ss"},
        {"HH:mm:ss", "HH:mm:ss"},
        {"hh.mm.ss t", "hh.mm.ss A"},
        {"HH'h'mm", "HH'h'mm"},
        {"'o''clock' H", "'o''clock' H"}, // a quote inside a literal
        {"yyyyTHH", "yyyy'T'HH"},         // a letter that is no code stays a letter
        {"H:mm 'open", "H:mm 'open'"},    // a literal left open is closed
    };
    for (const Case& c : cases)
        CHECK_EQ(FormatPicture::toQt(c.windows), std::string(c.qt));
}
