#include "platform/CodePage.h"

#include "platform/windows/WideString.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tevrok::platform {

namespace {

std::string canonical(std::string_view name)
{
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_' && c != ' ')
            n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return n;
}

bool digitsOnly(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The Windows code page of a character-set name as iconv spells it ("GBK", "UTF-8",
// "ISO-8859-1", "CP936", "WINDOWS-1252").
UINT codePageOf(const char* charset)
{
    struct Alias {
        const char* name;
        UINT codePage;
    };
    static constexpr Alias aliases[] = {
        {"UTF8", CP_UTF8},       {"GBK", 936},        {"GB2312", 936},    {"EUCCN", 936},
        {"GB18030", 54936},      {"BIG5", 950},       {"SHIFTJIS", 932},  {"SJIS", 932},
        {"EUCKR", 949},          {"ISO88591", 28591}, {"LATIN1", 28591},  {"ISO88592", 28592},
        {"ISO885915", 28605},    {"KOI8R", 20866},    {"USASCII", 20127}, {"ASCII", 20127},
        {"ANSIX3.41968", 20127},
    };
    const std::string name = canonical(charset);
    for (const Alias& alias : aliases)
        if (name == alias.name)
            return alias.codePage;
    for (std::string_view prefix : {"CP", "WINDOWS", "MS"}) {
        const std::string_view rest = std::string_view(name).substr(name.rfind(prefix, 0) == 0 ? prefix.size() : 0);
        if (rest.size() < name.size() && digitsOnly(rest)) {
            const unsigned long number = std::strtoul(std::string(rest).c_str(), nullptr, 10);
            if (number > 0 && number < 65536 && IsValidCodePage(static_cast<UINT>(number)))
                return static_cast<UINT>(number);
        }
    }
    throw std::runtime_error(std::string("Unsupported character set: ") + charset);
}

// Code pages that can hold every Unicode character; for them a replacement character must
// not be given to WideCharToMultiByte.
bool holdsAllOfUnicode(UINT codePage)
{
    return codePage == CP_UTF8 || codePage == 54936 || codePage == CP_UTF7;
}

std::string fromWide(std::wstring wide, UINT codePage)
{
    if (wide.empty())
        return {};
    if (!holdsAllOfUnicode(codePage)) {
        // A character outside the Basic Multilingual Plane is one unrepresentable character,
        // so it becomes one '?', not one for each half of its surrogate pair.
        std::wstring single;
        single.reserve(wide.size());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
                              wide[i + 1] <= 0xDFFF;
            single += pair ? L'?' : wide[i];
            if (pair)
                ++i;
        }
        wide.swap(single);
    }
    const int length = static_cast<int>(wide.size());
    const char replacement = '?';
    const char* defaultChar = holdsAllOfUnicode(codePage) ? nullptr : &replacement;
    const int needed = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, defaultChar, nullptr);
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), length, bytes.data(), needed, defaultChar, nullptr);
    return bytes;
}

std::wstring toWide(std::string_view bytes, UINT codePage)
{
    if (bytes.empty())
        return {};
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("Text too long for a Windows conversion");
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), needed);
    return wide;
}

} // namespace

std::string CodePage::systemName()
{
    return "CP" + std::to_string(GetACP());
}

// The ANSI code page by number rather than CP_ACP, so that a system set to UTF-8 as its ANSI
// code page is recognised as holding all of Unicode.
std::string CodePage::fromUtf8(std::string_view utf8)
{
    return fromWide(WideString::fromUtf8(utf8), GetACP());
}

std::string CodePage::toUtf8(std::string_view bytes)
{
    return WideString::toUtf8(toWide(bytes, GetACP()));
}

std::string CodePage::fromUtf8(std::string_view utf8, const char* charset)
{
    const UINT codePage = codePageOf(charset);
    if (codePage == CP_UTF8)
        return std::string(utf8);
    return fromWide(WideString::fromUtf8(utf8), codePage);
}

std::string CodePage::toUtf8(std::string_view bytes, const char* charset)
{
    const UINT codePage = codePageOf(charset);
    if (codePage == CP_UTF8)
        return std::string(bytes);
    return WideString::toUtf8(toWide(bytes, codePage));
}

} // namespace tevrok::platform
