// The desktop shortcut on a POSIX desktop: a launcher file in the folder xdg-user-dir names,
// under a home folder of the test's own; from the menu, the folder made when it is missing.
#include "maintenance/DesktopShortcutCommand.h"

#include "fixtures/FileSizeLimit.h"
#include "fixtures/ScriptedDialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using tevrok::DesktopShortcutCommand;
using tevrok::testing::ScriptedDialogs;

namespace {

class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};

const QString organisation = QString::fromUtf8("青山县自来水公司");

class DesktopShortcutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir().mkpath(desktop()));
    }

    QString desktop() const { return home.path() + "/Desktop"; }
    QString executable() const { return home.path() + "/opt/Tevrok/tevrok"; }

    // Everything under the home folder, hidden entries included.
    QStringList entriesUnderHome() const
    {
        QStringList entries;
        QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    }

    static QString contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir home;
    // With no user-dirs.dirs of its own, xdg-user-dir answers $HOME/Desktop.
    EnvironmentOverride homeVariable{"HOME", home.path().toLocal8Bit()};
    EnvironmentOverride configVariable{"XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit()};
};

TEST_F(DesktopShortcutFixture, RunningTwiceCreatesOneLauncher)
{
    DesktopShortcutCommand::run(organisation, executable());
    const QString first = contentOf(desktop() + "/" + organisation + "zozudeda.desktop");
    DesktopShortcutCommand::run(organisation, executable());

    EXPECT_EQ(QDir(desktop()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{organisation + "zozudeda.desktop"});
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(contentOf(desktop() + "/" + organisation + "zozudeda.desktop"), first);
}

TEST_F(DesktopShortcutFixture, ExistingFileIsLeftAsItIs)
{
    const QString path = desktop() + "/" + organisation + "zozudeda.desktop";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a launcher at all\n");
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions permissions = QFile::permissions(path);

    DesktopShortcutCommand::run(organisation, executable());

    EXPECT_EQ(contentOf(path), "not a launcher at all\n");
    EXPECT_EQ(QFile::permissions(path), permissions);
}

TEST_F(DesktopShortcutFixture, EmptyOrganisationNameGivesTheProductPhraseAlone)
{
    DesktopShortcutCommand::run(QString(), executable());

    EXPECT_EQ(QDir(desktop()).entryList(QDir::Files | QDir::Hidden), QStringList{"zozudeda.desktop"});
}

TEST_F(DesktopShortcutFixture, MissingDesktopFolderGivesNoShortcutAndNoError)
{
    ASSERT_TRUE(QDir(desktop()).removeRecursively());
    const QStringList before = entriesUnderHome();

    EXPECT_NO_THROW(DesktopShortcutCommand::run(organisation, executable()));

    EXPECT_EQ(entriesUnderHome(), before);
}

// A full disk leaves no launcher, whole or half-written, and nothing beside it; the next
// start tries again.
TEST_F(DesktopShortcutFixture, FullDiskGivesNoLauncherAndNoError)
{
    const QStringList before = entriesUnderHome();
    {
        const FileSizeLimit fullDisk(16);
        EXPECT_NO_THROW(DesktopShortcutCommand::run(organisation, executable()));
    }
    EXPECT_EQ(entriesUnderHome(), before);

    DesktopShortcutCommand::run(organisation, executable());
    EXPECT_EQ(QDir(desktop()).entryList(QDir::Files | QDir::Hidden), QStringList{organisation + "zozudeda.desktop"});
}

TEST_F(DesktopShortcutFixture, DesktopFolderIsTheOneTheUserDirsFileNames)
{
    if (QStandardPaths::findExecutable("xdg-user-dir").isEmpty())
        GTEST_SKIP() << "xdg-user-dir is not installed";
    const QString named = home.path() + QString::fromUtf8("/桌面");
    ASSERT_TRUE(QDir().mkpath(named));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QString::fromUtf8("XDG_DESKTOP_DIR=\"$HOME/桌面\"\n").toUtf8());
    dirs.close();

    DesktopShortcutCommand::run(organisation, executable());

    EXPECT_TRUE(QFileInfo::exists(named + "/" + organisation + "zozudeda.desktop"));
    EXPECT_TRUE(QDir(desktop()).isEmpty());
}

TEST_F(DesktopShortcutFixture, WithoutXdgUserDirTheDesktopIsTheHomeFoldersDesktop)
{
    const QTemporaryDir emptyPath;
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n");
    dirs.close();
    const EnvironmentOverride path("PATH", emptyPath.path().toLocal8Bit());

    DesktopShortcutCommand::run(organisation, executable());

    EXPECT_TRUE(QFileInfo::exists(desktop() + "/" + organisation + "zozudeda.desktop"));
}

struct LauncherCase {
    const char* executable;
    const char* execLine;
    const char* pathLine;
};

class LauncherContent : public DesktopShortcutFixture, public ::testing::WithParamInterface<LauncherCase> {};

TEST_P(LauncherContent, StartsTheProgramInItsOwnFolder)
{
    DesktopShortcutCommand::run(organisation, QString::fromUtf8(GetParam().executable));

    const QString path = desktop() + "/" + organisation + "zozudeda.desktop";
    const QStringList lines = contentOf(path).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains("Name=" + organisation + "zozudeda"));
    EXPECT_TRUE(lines.contains("Terminal=false"));
    EXPECT_TRUE(lines.contains(QString::fromUtf8(GetParam().execLine))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QString::fromUtf8(GetParam().pathLine))) << lines.join('|').toStdString();
    const auto executableByAll = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & executableByAll, executableByAll);
    EXPECT_FALSE(QFile::permissions(path) & (QFile::WriteGroup | QFile::WriteOther));
}

// Exec is quoted when the path holds a reserved character; inside the quotes '$' and '\' are
// escaped, '%' is doubled, and the file's own string escapes double every backslash again.
INSTANTIATE_TEST_SUITE_P(
    ExecutablePaths, LauncherContent,
    ::testing::Values(LauncherCase{"/opt/tevrok/tevrok", "Exec=/opt/tevrok/tevrok", "Path=/opt/tevrok"},
                      LauncherCase{"/opt/Tevrok Demo/tevrok", "Exec=\"/opt/Tevrok Demo/tevrok\"",
                                   "Path=/opt/Tevrok Demo"},
                      LauncherCase{"/opt/a$b/te%vrok", "Exec=\"/opt/a\\\\$b/te%%vrok\"", "Path=/opt/a$b"},
                      LauncherCase{"/opt/a\\b/tevrok", "Exec=\"/opt/a\\\\\\\\b/tevrok\"", "Path=/opt/a\\\\b"},
                      LauncherCase{"/opt/水务/tevrok", "Exec=/opt/水务/tevrok", "Path=/opt/水务"}));

class RefusedName : public DesktopShortcutFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedName, CreatesNothingAnywhere)
{
    const QStringList before = entriesUnderHome();

    DesktopShortcutCommand::run(QString::fromUtf8(GetParam()), executable());

    EXPECT_EQ(entriesUnderHome(), before);
}

INSTANTIATE_TEST_SUITE_P(OrganisationNames, RefusedName,
                         ::testing::Values("../x", "..", "a/b", "a\\b", "x:y", "a*b", "a?b", "<a>", "a|b", "a\"b",
                                           "line\nbreak", "tab\there", "bell\x07"));

// The menu command, which the operator asks for: it makes the desktop folder the system names
// when that is missing, and says in a box why it could not make a shortcut.
struct MenuCase {
    const char* name;
    enum class Setup {
        DesktopMissing,      // no Desktop folder, no user-dirs.dirs
        NamedDesktopMissing, // user-dirs.dirs names 桌面 under the home folder, which is missing
        FileInPlace,         // a file where the Desktop folder should be
        CannotBeMade,        // user-dirs.dirs names a folder where none can be made, not even by root
        DiskFull,            // the Desktop folder takes no file
        NoHome,              // HOME is empty: the system names no desktop
        NameWithSlash,       // an organisation name that cannot be a file name
    } setup;
    DesktopShortcutCommand::Outcome outcome;
    const char* shortcutFolder; // under the home folder, where the launcher lands; null: none
    const char* box;            // the start of the box's text; null: no box
};

class MenuCommand : public DesktopShortcutFixture, public ::testing::WithParamInterface<MenuCase> {
protected:
    void writeUserDirs(const QString& desktopLine)
    {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
        QFile dirs(home.path() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(desktopLine.toUtf8() + "\n");
    }
};

TEST_P(MenuCommand, MakesTheDesktopOrSaysWhyNot)
{
    using Setup = MenuCase::Setup;
    const MenuCase& c = GetParam();
    if ((c.setup == Setup::NamedDesktopMissing || c.setup == Setup::CannotBeMade) &&
        QStandardPaths::findExecutable("xdg-user-dir").isEmpty())
        GTEST_SKIP() << "xdg-user-dir is not installed";

    QString organisationName = organisation;
    std::optional<EnvironmentOverride> noHome;
    if (c.setup != Setup::DiskFull) {
        ASSERT_TRUE(QDir(desktop()).removeRecursively());
    }
    switch (c.setup) {
    case Setup::DesktopMissing:
        break;
    case Setup::NamedDesktopMissing:
        writeUserDirs(QString::fromUtf8("XDG_DESKTOP_DIR=\"$HOME/工作/桌面\""));
        break;
    case Setup::CannotBeMade:
        writeUserDirs(QString::fromUtf8("XDG_DESKTOP_DIR=\"/proc/桌面\""));
        break;
    case Setup::FileInPlace: {
        QFile file(desktop());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    case Setup::DiskFull:
        break;
    case Setup::NoHome:
        noHome.emplace("HOME", QByteArray());
        break;
    case Setup::NameWithSlash:
        organisationName = QStringLiteral("东区/西区");
        break;
    }
    const QStringList before = entriesUnderHome();
    ScriptedDialogs dialogs;

    std::optional<FileSizeLimit> fullDisk;
    if (c.setup == Setup::DiskFull)
        fullDisk.emplace(16);
    const DesktopShortcutCommand::Result result =
        DesktopShortcutCommand::runFromMenu(organisationName, executable(), nullptr);
    fullDisk.reset();

    EXPECT_EQ(result.outcome, c.outcome);
    if (c.shortcutFolder) {
        const QString folder = home.path() + "/" + QString::fromUtf8(c.shortcutFolder);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{organisation + "zozudeda.desktop"});
        EXPECT_EQ(result.shortcutPath, folder + "/" + organisation + "zozudeda.desktop");
        // Only the folder the desktop names is made.
        EXPECT_EQ(QFileInfo::exists(desktop()), c.setup == Setup::DesktopMissing);
    } else {
        EXPECT_EQ(entriesUnderHome(), before);
    }
    if (c.box) {
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.front().icon, tevrok::Dialogs::Icon::Warning);
        const QString box = QString::fromUtf8(c.box).replace(QStringLiteral("%home"), home.path());
        EXPECT_TRUE(dialogs.shown.front().text.startsWith(box)) << dialogs.shown.front().text.toStdString();
        EXPECT_EQ(dialogs.shown.front().text, DesktopShortcutCommand::refusalText(result, organisationName));
    } else {
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.front().text.toStdString();
    }
}

using Outcome = DesktopShortcutCommand::Outcome;
INSTANTIATE_TEST_SUITE_P(
    Desktops, MenuCommand,
    ::testing::Values(MenuCase{"DesktopMissing", MenuCase::Setup::DesktopMissing, Outcome::Created, "Desktop", nullptr},
                      MenuCase{"NamedDesktopMissing", MenuCase::Setup::NamedDesktopMissing, Outcome::Created,
                               "工作/桌面", nullptr},
                      MenuCase{"FileInPlace", MenuCase::Setup::FileInPlace, Outcome::DesktopMissing, nullptr,
                               "桌面文件夹 %home/Desktop 不存在，也无法创建：%home/Desktop 是一个文件，不是文件夹。"},
                      MenuCase{"CannotBeMade", MenuCase::Setup::CannotBeMade, Outcome::DesktopMissing, nullptr,
                               "桌面文件夹 /proc/桌面 不存在，也无法创建（没有写入权限）。"},
                      MenuCase{"DiskFull", MenuCase::Setup::DiskFull, Outcome::NotWritten, nullptr,
                               "无法在桌面文件夹 %home/Desktop 中写入快捷方式 青山县自来水公司zozudeda.desktop"},
                      MenuCase{"NoHome", MenuCase::Setup::NoHome, Outcome::NoDesktop, nullptr,
                               "系统没有指定桌面文件夹，无法创建桌面快捷方式。"},
                      MenuCase{"NameWithSlash", MenuCase::Setup::NameWithSlash, Outcome::RefusedName, nullptr,
                               "单位名称“东区/西区”含有文件名中不能使用的字符"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
