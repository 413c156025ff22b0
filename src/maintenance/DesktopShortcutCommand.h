#pragma once

#include <QString>

namespace tevrok {

// The "桌面快捷方式" command, which start-up initialisation also runs on every start: keeps a
// shortcut to the running program on the user's desktop, named after the organisation. An
// existing file of that name is left alone, whatever it holds, so the shortcut is made once and
// again only after the user has deleted it. The command shows nothing and logs nothing.
class DesktopShortcutCommand {
public:
    // organisationName: as the billing database gives it. A name that could not be a plain file
    // name in the desktop folder (a path separator, "..", a character file names may not hold,
    // a control character) gives no shortcut. A shortcut that cannot be written gives none
    // either; both silently. Throws only when the system cannot make shortcuts at all.
    static void run(const QString& organisationName, const QString& executablePath);
};

} // namespace tevrok
