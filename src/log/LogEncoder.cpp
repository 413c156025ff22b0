#include "log/LogEncoder.h"

#include "platform/CodePage.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tevrok {

LogEncoder::LogEncoder(QByteArray charset) : charset_(std::move(charset)), table_(0x10000, 0)
{
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii += QChar(c);
    std::string expected;
    for (int c = 1; c < 0x80; ++c)
        expected += char(c);
    asciiAsIs_ = convert(ascii) == expected;
}

std::string LogEncoder::convert(QStringView characters) const
{
    const QByteArray utf8 = characters.toUtf8();
    const std::string_view view(utf8.constData(), std::size_t(utf8.size()));
    return charset_.isEmpty() ? platform::CodePage::fromUtf8(view)
                              : platform::CodePage::fromUtf8(view, charset_.constData());
}

void LogEncoder::appendCharacter(char16_t c, char*& at)
{
    std::uint64_t& entry = table_[c];
    if (entry == 0) {
        const std::string bytes = convert(QStringView(&c, 1));
        // Longer than four bytes does not occur for one unit; such a character is converted
        // each time.
        if (bytes.size() > 4 || bytes.empty()) {
            const std::size_t length = std::min<std::size_t>(bytes.size(), 4);
            std::memcpy(at, bytes.data(), length);
            at += length;
            return;
        }
        std::uint64_t packed = bytes.size();
        for (std::size_t i = 0; i < bytes.size(); ++i)
            packed |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * (i + 1));
        entry = packed;
    }
    const std::size_t length = entry & 0xff;
    for (std::size_t i = 0; i < length; ++i)
        *at++ = char((entry >> (8 * (i + 1))) & 0xff);
}

void LogEncoder::encode(QStringView text, std::string& out)
{
    const std::size_t start = out.size();
    // At most four bytes per UTF-16 unit: CR LF for "\n", four for a GB18030 character.
    out.resize(start + std::size_t(text.size()) * 4);
    char* at = out.data() + start;
    const char16_t* c = text.utf16();
    const char16_t* end = c + text.size();
    while (c != end) {
        const char16_t unit = *c;
        if (unit < 0x80 && asciiAsIs_) {
            if (unit == u'\n')
                *at++ = '\r';
            *at++ = char(unit);
            ++c;
        } else if (unit == u'\n') {
            appendCharacter(u'\r', at);
            appendCharacter(u'\n', at);
            ++c;
        } else if (QChar::isHighSurrogate(unit) && c + 1 != end && QChar::isLowSurrogate(c[1])) {
            // Outside the Basic Multilingual Plane: rare in a log, converted each time. Its bytes
            // (four at most) fit in the room of its two units.
            const std::string bytes = convert(QStringView(c, 2));
            at = std::copy_n(bytes.data(), std::min<std::size_t>(bytes.size(), 8), at);
            c += 2;
        } else {
            appendCharacter(unit, at);
            ++c;
        }
    }
    out.resize(std::size_t(at - out.data()));
}

} // namespace tevrok
