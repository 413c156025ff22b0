#include "platform/LocaleFormats.h"

#include "platform/windows/FormatPicture.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <iterator>

namespace tevrok::platform {

namespace {

// The user's format picture as a Qt format, or fallback when the system gives none.
std::string userFormat(LCTYPE type, const std::string& fallback)
{
    wchar_t picture[256] = {};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, picture, static_cast<int>(std::size(picture)));
    if (length <= 1)
        return fallback;
    return FormatPicture::toQt(WideString::toUtf8(std::wstring_view(picture, static_cast<std::size_t>(length - 1))));
}

} // namespace

LocaleFormats LocaleFormats::applyProgramFormats()
{
    const LocaleFormats wanted = program();
    const LocaleFormats before{userFormat(LOCALE_SSHORTDATE, wanted.shortDate),
                               userFormat(LOCALE_STIMEFORMAT, wanted.longTime)};

    // The program's formats are written the same way as Windows pictures and as Qt formats.
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, WideString::fromUtf8(wanted.shortDate).c_str());
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, WideString::fromUtf8(wanted.longTime).c_str());
    // Tells the other programs that the settings changed. A window that does not answer
    // within 10 ms is skipped, so a hung program cannot stall the start; the outcome is not
    // the program's concern.
    SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_ABORTIFHUNG, 10, nullptr);
    return before;
}

} // namespace tevrok::platform
