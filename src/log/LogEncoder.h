#pragma once

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

namespace tevrok {

// Turns the log's text into the bytes of its file in one pass: each "\n" becomes CR LF and every
// character its bytes in the file's character set, exactly as converting the whole text at once
// would (the character sets of logs are stateless: a character's bytes do not depend on its
// neighbours). Each character is converted once through the system's conversion and then taken
// from a table, so a day's log of megabytes costs no more than copying it.
class LogEncoder {
public:
    // charset: an iconv name such as "GBK"; empty means the system code page.
    explicit LogEncoder(QByteArray charset = {});

    // Appends the bytes of text to out.
    void encode(QStringView text, std::string& out);

private:
    std::string convert(QStringView characters) const;
    void appendCharacter(char16_t c, char*& at);

    QByteArray charset_;
    // Whether every ASCII character is its own single byte, as in the code pages in use.
    bool asciiAsIs_ = false;
    // Per UTF-16 unit of the Basic Multilingual Plane: 0 while unknown, otherwise the byte
    // count in the lowest byte and up to four bytes above it.
    std::vector<std::uint64_t> table_;
};

} // namespace tevrok
