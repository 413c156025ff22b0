#pragma once

#include <QString>

class QWidget;

namespace tevrok {

// The "桌面快捷方式" command, which start-up initialisation also runs on every start: keeps a
// shortcut to the running program on the user's desktop, named after the organisation. An
// existing file of that name is left alone, whatever it holds, so the shortcut is made once and
// again only after the user has deleted it. Neither run writes an activity-log line.
class DesktopShortcutCommand {
public:
    enum class Outcome {
        Created,
        Existing,       // a file of the shortcut's name is there already
        RefusedName,    // the organisation name could not be a plain file name
        NoDesktop,      // the system names no desktop folder
        DesktopMissing, // the desktop folder does not exist (and was not, or could not be, made)
        NotWritten,     // the shortcut could not be written into the desktop folder
    };
    struct Result {
        Outcome outcome;
        QString desktopFolder; // as the system names it, empty when it names none
        QString shortcutPath;  // empty unless the name was accepted and a desktop named
    };

    // Start-up's run, silent. organisationName: as the billing database gives it. A name that
    // could not be a plain file name in the desktop folder (a path separator, "..", a character
    // file names may not hold, a control character) gives no shortcut; a desktop folder that
    // does not exist is left so, and a shortcut that cannot be written is not; the next start
    // tries again. Throws only when the system cannot make shortcuts at all.
    static Result run(const QString& organisationName, const QString& executablePath);

    // The menu command, which the operator asks for: a desktop folder the system names but that
    // does not exist is made first (with its parents), and when still no shortcut can be made a
    // box says why. A created or existing shortcut shows nothing.
    static Result runFromMenu(const QString& organisationName, const QString& executablePath, QWidget* parent);

    // The text of the box for an outcome that left no shortcut; empty for Created and Existing.
    static QString refusalText(const Result& result, const QString& organisationName);
};

} // namespace tevrok
