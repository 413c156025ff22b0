#include "config/Base64.h"

#include "qtcompat/Utf8.h"

#include <QByteArray>

#include <stdexcept>
#include <string>

namespace tevrok {

namespace {

int sextetOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    return -1;
}

// Groups of four sextets make three bytes; a last group of two or three sextets makes one or
// two bytes, a single sextet none.
QByteArray bytesOf(const std::basic_string<unsigned char>& sextets)
{
    QByteArray bytes;
    const auto groups = static_cast<qsizetype>(sextets.size() / 4);
    bytes.reserve(groups * 3 + 3);
    size_t i = 0;
    for (; i + 4 <= sextets.size(); i += 4) {
        const unsigned group = sextets[i] << 18 | sextets[i + 1] << 12 | sextets[i + 2] << 6 | sextets[i + 3];
        bytes += char(group >> 16);
        bytes += char(group >> 8 & 0xFF);
        bytes += char(group & 0xFF);
    }
    const size_t rest = sextets.size() - i;
    if (rest >= 2) {
        unsigned group = sextets[i] << 18 | sextets[i + 1] << 12;
        if (rest == 3)
            group |= sextets[i + 2] << 6;
        bytes += char(group >> 16);
        if (rest == 3)
            bytes += char(group >> 8 & 0xFF);
    }
    return bytes;
}

[[noreturn]] void fail(const std::string& reason)
{
    throw std::runtime_error("不是有效的 Base64 文本：" + reason);
}

} // namespace

QString Base64::encode(const QString& text)
{
    // One line: the value goes into a single-line edit and onto one line of tumbel.ini, where
    // a line break would end it.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString Base64::decodeLenient(const QString& text)
{
    std::basic_string<unsigned char> sextets;
    sextets.reserve(size_t(text.size()));
    for (const QChar c : text) {
        const int sextet = sextetOf(c);
        if (sextet >= 0)
            sextets += static_cast<unsigned char>(sextet);
    }
    return QString::fromUtf8(bytesOf(sextets));
}

QString Base64::decodeStrict(const QString& text)
{
    std::basic_string<unsigned char> sextets;
    sextets.reserve(size_t(text.size()));
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n')
            continue;
        if (c == u'=') {
            ++padding;
            continue;
        }
        const int sextet = sextetOf(c);
        if (sextet < 0) {
            const std::string shown = QString(c).toStdString();
            fail("第 " + std::to_string(i + 1) + " 个字符“" + shown + "”不是 Base64 字符");
        }
        if (padding > 0)
            fail("填充符“=”后面还有字符");
        sextets += static_cast<unsigned char>(sextet);
    }
    const size_t total = sextets.size() + size_t(padding);
    if (total % 4 != 0)
        fail("长度 " + std::to_string(total) + " 不是 4 的倍数");
    // "=" only ends the text (checked above), and a last group takes at most two of them.
    if (padding > 2)
        fail("填充符“=”过多");
    const QByteArray bytes = bytesOf(sextets);
    bool valid = false;
    QString decoded = utf8::decodeChecked(bytes, &valid);
    if (!valid)
        throw std::runtime_error("解码后的内容不是 UTF-8 文本");
    return decoded;
}

} // namespace tevrok
