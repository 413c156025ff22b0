#pragma once

#include <QString>

#include <cstddef>

#include <string>

namespace tevrok {

// tumbel.ini, read and written the way the Windows profile-file functions do it
// (GetPrivateProfileString / WritePrivateProfileString), without their caching: the billing
// system edits the same file, so every read reads the file again and every write reads it,
// changes one line and replaces it.
//
// Section and key names match without regard to case. "key=value" lines give the value
// trimmed of blanks and tabs, without one enclosing pair of matching quotes; lines beginning
// with ";" are comments; the first section and the first key of a name win.
//
// The file is in the system's 8-bit code page (or the character set given), or UTF-16LE when
// it begins with that byte-order mark, or UTF-8 when it begins with the UTF-8 mark.
class IniFile {
public:
    // The program reads values through a buffer of 2048 characters, terminator included.
    static constexpr qsizetype maxValueLength = 2047;
    // The longest file read; tumbel.ini holds a few dozen lines.
    static constexpr std::size_t maxFileBytes = 4 * 1024 * 1024;

    // charset: an iconv name such as "GBK"; empty means the system code page.
    explicit IniFile(QString path, std::string charset = {});

    const QString& path() const { return path_; }

    // The value, or defaultValue when the file, the section or the key is missing. The file is
    // never followed through a link or opened unless it is a regular file: anything else in its
    // place, and a file longer than maxFileBytes, throws std::runtime_error naming the file.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value as a decimal integer with an optional sign, or hexadecimal after "$" or "0x";
    // defaultValue when it is missing or anything else.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Sets the key's line to "key=value" (the key spelled as in the file), or adds the key at
    // the end of its section, or adds the section at the end of the file, or creates the file.
    // Every other byte of the file stays as it was. The file is replaced whole, or written in
    // place where its folder takes no new file (platform::FileReplacement); a failure leaves
    // it as it was and throws std::runtime_error "Unable to write to <path>". A name or value
    // that would break the line structure (a line break, a key with "=") throws
    // std::invalid_argument.
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
    std::string charset_;
};

} // namespace tevrok
