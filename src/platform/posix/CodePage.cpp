#include "platform/CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace tevrok::platform {

namespace {

bool isUtf8(const std::string& name)
{
    std::string n;
    for (char c : name)
        if (c != '-' && c != '_')
            n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return n == "UTF8";
}

// Converts with iconv; a sequence the target cannot hold (or an invalid input sequence)
// becomes one replacement byte and the conversion goes on.
std::string convert(std::string_view in, const char* from, const char* to, char replacement)
{
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's documented failure.
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        throw std::runtime_error(std::string("Unsupported character set: ") + (std::strcmp(from, "UTF-8") ? from : to));
    std::string out;
    out.reserve(in.size() + in.size() / 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one character of the input.
        out += replacement;
        size_t skip = 1;
        if (std::strcmp(from, "UTF-8") == 0) {
            const auto lead = static_cast<unsigned char>(*src);
            skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (skip > srcLeft)
                skip = srcLeft;
        }
        src += skip;
        srcLeft -= skip;
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return out;
}

} // namespace

std::string CodePage::systemName()
{
    std::string name = nl_langinfo(CODESET);
    // A plain C locale reports ASCII; like Qt, the program then works in UTF-8.
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII")
        return "UTF-8";
    return name;
}

std::string CodePage::fromUtf8(std::string_view utf8, const char* charset)
{
    if (isUtf8(charset))
        return std::string(utf8);
    return convert(utf8, "UTF-8", charset, '?');
}

std::string CodePage::toUtf8(std::string_view bytes, const char* charset)
{
    if (isUtf8(charset))
        return std::string(bytes);
    return convert(bytes, charset, "UTF-8", '?');
}

std::string CodePage::fromUtf8(std::string_view utf8)
{
    return fromUtf8(utf8, systemName().c_str());
}

std::string CodePage::toUtf8(std::string_view bytes)
{
    return toUtf8(bytes, systemName().c_str());
}

} // namespace tevrok::platform
