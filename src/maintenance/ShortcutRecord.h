#pragma once

#include <QString>
#include <QStringList>

namespace tevrok {

// The desktop shortcuts the program made, noted in its installation folder so that the Windows
// uninstaller can remove them: a shortcut's name comes from the billing database, which the
// uninstaller cannot read. The uninstaller removes only those that still start the folder's
// Tevrok.exe, and keeps a path that names anything else. The file is UTF-16 with a byte-order
// mark, one path a line, each ending in CR LF, as the installer's script reads it.
class ShortcutRecord {
public:
    static constexpr const char* fileName = "desktop-shortcuts.txt";

    // Adds the path, as the shortcut was written, unless the record names it already (in any
    // case, as Windows' file names are). False when the record could not be read or written;
    // the program goes on without it, and the next start notes the shortcut again.
    static bool note(const QString& folder, const QString& shortcutPath);

    // The paths the record in folder names; none when there is no record.
    static QStringList paths(const QString& folder);
};

} // namespace tevrok
