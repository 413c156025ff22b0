#include "platform/DesktopShortcut.h"

#include "platform/FileReplacement.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        // An empty entry is the current folder.
        std::string candidate(rest.substr(0, colon));
        if (candidate.empty())
            candidate = ".";
        candidate += '/';
        candidate += program;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string xdgDesktopFolder()
{
    const std::string program = findOnPath("xdg-user-dir");
    if (program.empty())
        return {};
    FILE* pipe = ::popen((shellQuoted(program) + " DESKTOP 2>/dev/null").c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[512];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    if (status != 0)
        return {};
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Escapes of a Desktop Entry value of type string: the file is line-based and a backslash
// introduces an escape.
std::string entryValue(std::string_view text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case ' ':
            // Blanks after the '=' are trimmed by readers.
            value += i == 0 ? "\\s" : " ";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// One argument of the Exec key: quoted in whole when it holds a reserved character, with
// '"', '`', '$' and '\' escaped inside the quotes, and '%' doubled so that it is not read as
// a field code. The string escapes of entryValue() are applied on top of this.
std::string execArgument(std::string_view argument)
{
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    std::string result = quote ? "\"" : "";
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            result += '\\';
        if (c == '%')
            result += '%';
        result += c;
    }
    if (quote)
        result += '"';
    return result;
}

std::string launcherName(const std::string& shortcutPath)
{
    const auto slash = shortcutPath.rfind('/');
    std::string name = slash == std::string::npos ? shortcutPath : shortcutPath.substr(slash + 1);
    const std::string_view suffix = DesktopShortcut::extension;
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

} // namespace

std::string DesktopShortcut::desktopFolder()
{
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    const std::string named = xdgDesktopFolder();
    if (!named.empty() && named.front() == '/')
        return withoutTrailingSlashes(named);
    return withoutTrailingSlashes(std::string(home) + "/Desktop");
}

bool DesktopShortcut::exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool DesktopShortcut::create(const std::string& shortcutPath, const std::string& target,
                             const std::string& workingDirectory)
{
    const std::string content = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=" +
                                entryValue(launcherName(shortcutPath)) +
                                "\n"
                                "Exec=" +
                                entryValue(execArgument(target)) +
                                "\n"
                                "Path=" +
                                entryValue(workingDirectory) +
                                "\n"
                                "Terminal=false\n";

    try {
        FileReplacement(shortcutPath, FileReplacement::Kind::Program).write(content);
    } catch (const FileReplacement::Failure&) {
        return false;
    }
    return true;
}

} // namespace tevrok::platform
