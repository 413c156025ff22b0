#include "maintenance/DesktopShortcutCommand.h"

#include "maintenance/ShortcutRecord.h"
#include "platform/DesktopShortcut.h"
#include "widgets/Dialogs.h"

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

// The first of the path and its parents that exists; empty when none does.
QFileInfo firstExisting(const QString& path)
{
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return {};
        info = QFileInfo(parent);
    }
    return info;
}

DesktopShortcutCommand::Result make(const QString& organisationName, const QString& executablePath, bool makeDesktop)
{
    using Outcome = DesktopShortcutCommand::Outcome;
    const QString fileName = shortcutFileName(organisationName);
    if (fileName.isEmpty())
        return {Outcome::RefusedName, {}, {}};
    const QString desktop = QString::fromStdString(platform::DesktopShortcut::desktopFolder());
    // Without a desktop folder the path would start at the root of the drive.
    if (desktop.isEmpty())
        return {Outcome::NoDesktop, {}, {}};
    const QString shortcutPath = desktop + QLatin1Char('/') + fileName;
    const QFileInfo executable(executablePath);
    // On Windows the installation's uninstaller removes the shortcut it finds noted here, when
    // it still starts this folder's program. One that is there already is noted too: an
    // earlier version made it without a note.
    const auto noted = [&](DesktopShortcutCommand::Outcome outcome) {
#ifdef Q_OS_WIN
        ShortcutRecord::note(executable.absolutePath(), shortcutPath);
#endif
        return DesktopShortcutCommand::Result{outcome, desktop, shortcutPath};
    };
    if (platform::DesktopShortcut::exists(shortcutPath.toStdString()))
        return noted(Outcome::Existing);
    if (!QFileInfo(desktop).isDir() && !(makeDesktop && QDir().mkpath(desktop)))
        return {Outcome::DesktopMissing, desktop, shortcutPath};

    const QString target = QDir::toNativeSeparators(executable.absoluteFilePath());
#ifdef Q_OS_WIN
    // Started from the shortcut, the program's current folder is its own folder, which the
    // relative file names of the online update rely on.
    const QString workingDirectory = QDir::toNativeSeparators(executable.absolutePath() + QLatin1Char('/'));
#else
    const QString workingDirectory = executable.absolutePath();
#endif
    if (!platform::DesktopShortcut::create(shortcutPath.toStdString(), target.toStdString(),
                                           workingDirectory.toStdString()))
        return {Outcome::NotWritten, desktop, shortcutPath};
    return noted(Outcome::Created);
}

} // namespace

DesktopShortcutCommand::Result DesktopShortcutCommand::run(const QString& organisationName,
                                                           const QString& executablePath)
{
    // A shortcut that cannot be made is no reason to interrupt the start: the program works
    // without it, and the next start tries again. Nor is a missing desktop folder made on a
    // start nobody asked for it.
    return make(organisationName, executablePath, false);
}

DesktopShortcutCommand::Result DesktopShortcutCommand::runFromMenu(const QString& organisationName,
                                                                   const QString& executablePath, QWidget* parent)
{
    const Result result = make(organisationName, executablePath, true);
    const QString refusal = refusalText(result, organisationName);
    if (!refusal.isEmpty())
        Dialogs::current().warning(parent, QStringLiteral("警告信息"), refusal);
    return result;
}

QString DesktopShortcutCommand::refusalText(const Result& result, const QString& organisationName)
{
    const QString desktop = QDir::toNativeSeparators(result.desktopFolder);
    switch (result.outcome) {
    case Outcome::Created:
    case Outcome::Existing:
        return {};
    case Outcome::RefusedName:
        return QStringLiteral("单位名称“%1”含有文件名中不能使用的字符，无法创建桌面快捷方式。").arg(organisationName);
    case Outcome::NoDesktop:
        return QStringLiteral("系统没有指定桌面文件夹，无法创建桌面快捷方式。");
    case Outcome::DesktopMissing: {
        const QFileInfo blocking = firstExisting(result.desktopFolder);
        if (blocking.exists() && !blocking.isDir())
            return QStringLiteral("桌面文件夹 %1 不存在，也无法创建：%2 是一个文件，不是文件夹。无法创建桌面快捷方式。")
                .arg(desktop, QDir::toNativeSeparators(blocking.absoluteFilePath()));
        return QStringLiteral("桌面文件夹 %1 不存在，也无法创建（没有写入权限）。无法创建桌面快捷方式。").arg(desktop);
    }
    case Outcome::NotWritten:
        return QStringLiteral("无法在桌面文件夹 %1 中写入快捷方式 %2（没有写入权限或磁盘已满）。")
            .arg(desktop, QFileInfo(result.shortcutPath).fileName());
    }
    return {};
}

} // namespace tevrok
