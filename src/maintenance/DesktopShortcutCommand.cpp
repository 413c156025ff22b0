#include "maintenance/DesktopShortcutCommand.h"

#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFileInfo>

namespace tevrok {

namespace {

constexpr auto productPhrase = "zozudeda";

// The organisation name comes from a database table, so it is not trusted to be a file name.
// The characters Windows refuses in file names are refused on every system, so a name gives
// the same result wherever the program runs.
bool isPlainFileNamePart(const QString& name)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    if (name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// The file name of the organisation's shortcut, or an empty string when the name is refused.
QString shortcutFileName(const QString& organisationName)
{
    if (!isPlainFileNamePart(organisationName))
        return {};
    return organisationName + QLatin1String(productPhrase) + QLatin1String(platform::DesktopShortcut::extension);
}

} // namespace

void DesktopShortcutCommand::run(const QString& organisationName, const QString& executablePath)
{
    const QString fileName = shortcutFileName(organisationName);
    if (fileName.isEmpty())
        return;
    const std::string desktop = platform::DesktopShortcut::desktopFolder();
    // Without a desktop folder the path would start at the root of the drive.
    if (desktop.empty())
        return;
    const std::string shortcutPath = desktop + "/" + fileName.toStdString();
    if (platform::DesktopShortcut::exists(shortcutPath))
        return;

    const QFileInfo executable(executablePath);
    const QString target = QDir::toNativeSeparators(executable.absoluteFilePath());
#ifdef Q_OS_WIN
    // Started from the shortcut, the program's current folder is its own folder, which the
    // relative file names of the online update rely on.
    const QString workingDirectory = QDir::toNativeSeparators(executable.absolutePath() + QLatin1Char('/'));
#else
    const QString workingDirectory = executable.absolutePath();
#endif
    // A shortcut that cannot be written is no reason to interrupt the user or the start: the
    // program works without it, and the next start tries again.
    platform::DesktopShortcut::create(shortcutPath, target.toStdString(), workingDirectory.toStdString());
}

} // namespace tevrok
