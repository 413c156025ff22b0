#pragma once

// UTF-8 to UTF-16 and back, straight into a buffer the caller has sized, with no state kept
// between calls: a broken sequence and a lone surrogate become U+FFFD, so that both editions
// write the same bytes for the same text. Qt 6 has converters that write into a buffer; with
// Qt 5.15 the encoding is done here and the decoding into a new string, copied.
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstring>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#else
#include <QTextCodec>
#endif

namespace tevrok::utf8 {

// The most UTF-8 bytes that units UTF-16 code units take.
inline qsizetype roomFor(qsizetype units)
{
    return 3 * units;
}

// Writes text's UTF-8 at out (roomFor(text.size()) bytes there) and returns its end.
inline char* append(char* out, QStringView text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return encoder.appendToBuffer(out, text);
#else
    // Qt 5's own encoder writes "?" for a lone surrogate.
    auto* to = reinterpret_cast<unsigned char*>(out);
    const char16_t* from = text.utf16();
    const char16_t* const end = from + text.size();
    while (from < end) {
        char32_t unit = *from++;
        if (unit < 0x80) {
            *to++ = static_cast<unsigned char>(unit);
            continue;
        }
        if (unit < 0x800) {
            *to++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
            *to++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
            continue;
        }
        if (unit >= 0xD800 && unit < 0xE000) {
            if (unit < 0xDC00 && from < end && *from >= 0xDC00 && *from < 0xE000) {
                const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (*from++ - 0xDC00);
                *to++ = static_cast<unsigned char>(0xF0 | (code >> 18));
                *to++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
                *to++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
                *to++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
                continue;
            }
            unit = 0xFFFD;
        }
        *to++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
        *to++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
        *to++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    }
    return reinterpret_cast<char*>(to);
#endif
}

// Writes the UTF-16 of size UTF-8 bytes at out (room for size code units there) and returns
// its end. A byte-order mark at the start is left out.
inline QChar* decodeInto(QChar* out, const char* bytes, qsizetype size)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.appendToBuffer(out, QByteArrayView(bytes, size));
#else
    // Qt 5's fromUtf8() leaves the mark out itself.
    const QString text = QString::fromUtf8(bytes, int(size));
    std::memcpy(static_cast<void*>(out), text.constData(), size_t(text.size()) * sizeof(QChar));
    return out + text.size();
#endif
}

// Whether size bytes are whole UTF-8 (no broken, cut, overlong or surrogate sequence).
inline bool isValid(const char* bytes, qsizetype size)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QByteArrayView(bytes, size).isValidUtf8();
#else
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(106)->toUnicode(bytes, int(size), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
#endif
}

// The text of bytes, or an empty text and false when they are no whole UTF-8 (a broken
// sequence, or one cut at the end). A byte-order mark at the start is left out.
inline QString decodeChecked(const QByteArray& bytes, bool* valid)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Stateless: a sequence cut at the end is an error, not a remainder kept for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    *valid = !decoder.hasError();
#else
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
    *valid = state.invalidChars == 0 && state.remainingChars == 0;
#endif
    if (!*valid)
        text.clear();
    return text;
}

} // namespace tevrok::utf8
