#pragma once

#include <string>

namespace tevrok::platform {

// A shortcut to a program on the current user's desktop. All paths are UTF-8.
// On Windows the shortcut is a shell link (.lnk) saved through IShellLinkW/IPersistFile; on
// POSIX desktops it is a freedesktop launcher file (.desktop).
class DesktopShortcut {
public:
    // The file name extension of a shortcut on this system, with its dot.
#ifdef _WIN32
    static constexpr const char* extension = ".lnk";
#else
    static constexpr const char* extension = ".desktop";
#endif

    // The current user's desktop folder, without a trailing separator; empty when the system
    // names none. POSIX: what `xdg-user-dir DESKTOP` prints, else $HOME/Desktop.
    static std::string desktopFolder();

    // Whether anything (a file, a folder, a dangling link) is at the path.
    static bool exists(const std::string& path);

    // Writes a shortcut at shortcutPath that starts target in workingDirectory, replacing a
    // file already there. Returns false when the shortcut cannot be written (the folder is
    // missing or read-only, the name is not a valid file name); the caller decides whether
    // that matters. Throws std::runtime_error when the system cannot make a shortcut at all
    // (Windows: the shell-link object or one of its interfaces is unavailable).
    // POSIX: the launcher file is executable (0755) and written through FileReplacement, so a
    // desktop never shows a half-written launcher.
    static bool create(const std::string& shortcutPath, const std::string& target, const std::string& workingDirectory);
};

} // namespace tevrok::platform
