#pragma once

#include <QString>

namespace tevrok {

// Base64 of a text's UTF-8 bytes (RFC 4648 alphabet, "=" padding): the password in
// tumbel.ini is kept this way.
class Base64 {
public:
    // One line however long, without line breaks.
    static QString encode(const QString& text);
    // Never fails: every character outside the alphabet (padding, line breaks, anything else)
    // is skipped, and a trailing incomplete group gives the bytes it can. The bytes are read
    // as UTF-8.
    static QString decodeLenient(const QString& text);
    // Throws std::runtime_error describing the fault on anything but well-formed Base64
    // (line breaks are allowed), or on bytes that are not UTF-8.
    static QString decodeStrict(const QString& text);
};

} // namespace tevrok
