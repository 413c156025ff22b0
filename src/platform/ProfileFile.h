#pragma once

#include <cstddef>
#include <string>

namespace tevrok::platform {

#ifdef _WIN32

// A profile (INI) file through the Windows profile functions GetPrivateProfileStringW and
// WritePrivateProfileStringW, which the billing system uses on the same file. All texts are
// UTF-8; the functions keep the file in its own encoding (the ANSI code page for a file
// without a byte-order mark, and for a file they create).
// Other systems have no such functions: there the program uses config/IniFile, which follows
// the same rules, and this class is not declared.
class ProfileFile {
public:
    // Values are read through a buffer of this many characters, terminator included, so a
    // longer value reads as its first bufferSize - 1 characters.
    static constexpr std::size_t bufferSize = 2048;

    // path: the file's full path. A relative path would be looked up in the Windows folder.
    explicit ProfileFile(std::string path);

    const std::string& path() const { return path_; }

    // The value, or defaultValue when the file, the section or the key is missing.
    std::string readString(const std::string& section, const std::string& key, const std::string& defaultValue) const;

    // Sets the key in its section, adding key, section or file as needed. Throws
    // std::runtime_error "Unable to write to <path>" when the file cannot be written.
    void writeString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string path_;
};

#endif

} // namespace tevrok::platform
