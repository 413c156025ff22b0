// The replacement scripts: the Windows text line by line, the POSIX text, and the POSIX script
// run for real against a stand-in of the running program.
#include "maintenance/UpdateScript.h"

#include "fixtures/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using tevrok::UpdateScript;

namespace {

struct WindowsScriptCase {
    const char* name;
    const char* executablePath;
    const char* killLine;
    const char* startLine;
};

class WindowsScriptTest : public ::testing::TestWithParam<WindowsScriptCase> {};

TEST_P(WindowsScriptTest, HoldsTheFiveLinesWithCrLf)
{
    const WindowsScriptCase& c = GetParam();
    const QString expected = QStringLiteral("TIMEOUT /T 2\r\n") + QString::fromUtf8(c.killLine) +
                             QStringLiteral("\r\ncopy tevrok.exe tevrok.old /y\r\ncopy tevrok.new tevrok.exe /y\r\n") +
                             QString::fromUtf8(c.startLine) + QStringLiteral("\r\n");
    EXPECT_EQ(UpdateScript::windowsText(QString::fromUtf8(c.executablePath)).toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsScriptTest,
    ::testing::Values(WindowsScriptCase{"Plain", R"(C:\Tevrok\tevrok.exe)", "taskkill /f /im tevrok.exe",
                                        R"(start "" "C:\Tevrok\tevrok.exe")"},
                      // The copies name tevrok.exe whatever the running file is called.
                      WindowsScriptCase{"OtherName", R"(C:\Program Files\Water\report-2.exe)",
                                        "taskkill /f /im report-2.exe",
                                        R"(start "" "C:\Program Files\Water\report-2.exe")"},
                      WindowsScriptCase{"ForwardSlashes", "C:/Tevrok/tevrok.exe", "taskkill /f /im tevrok.exe",
                                        R"(start "" "C:/Tevrok/tevrok.exe")"},
                      // Quoted, "&" and "^" are literal; "%%" is a literal "%": no variable is expanded.
                      WindowsScriptCase{"CommandCharacters", R"(D:\A&B ^x\上报%PATH%&del.exe)",
                                        R"(taskkill /f /im "上报%%PATH%%&del.exe")",
                                        R"(start "" "D:\A&B ^x\上报%%PATH%%&del.exe")"},
                      WindowsScriptCase{"Blank", R"(C:\Tevrok\tevrok new.exe)", R"(taskkill /f /im "tevrok new.exe")",
                                        R"(start "" "C:\Tevrok\tevrok new.exe")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateScriptRefusal, PathsThatWouldBreakALine)
{
    for (const char* path : {"C:\\Tevrok\\te\r\nvrok.exe", "C:\\Tevrok\\\"x.exe"})
        EXPECT_THROW(UpdateScript::windowsText(QString::fromUtf8(path)), std::invalid_argument) << path;
    EXPECT_THROW(UpdateScript::posixText(QStringLiteral("/opt/te\nvrok"), 1), std::invalid_argument);
}

TEST(PosixScript, WaitsKillsKeepsCopiesAndStarts)
{
    EXPECT_EQ(UpdateScript::posixText(QStringLiteral("/opt/Tevrok's copy/tevrok"), 4242).toStdString(),
              "#!/bin/sh\n"
              "sleep 2\n"
              "kill -s KILL 4242\n"
              "old=$(mktemp .tevrok.old.XXXXXX) && cp tevrok \"$old\" && chmod 755 \"$old\" && mv -f \"$old\" "
              "tevrok.old\n"
              "new=$(mktemp .tevrok.new.XXXXXX) && cp TEVROK.NEW \"$new\" && chmod 755 \"$new\" && mv -f \"$new\" "
              "tevrok\n"
              "exec '/opt/Tevrok'\\''s copy/tevrok'\n");
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The script replaces a program that is still running: it must end it, keep the old file, put
// the new one in place and start it, from a folder whose name the shell must not interpret. A
// link someone put at tevrok.old leads no copy into the file it names.
TEST(PosixScript, ReplacesARunningProgram)
{
    for (const bool linkAtOld : {false, true}) {
        SCOPED_TRACE(linkAtOld ? "a link at tevrok.old" : "nothing at tevrok.old");
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString folder = root.filePath(QStringLiteral("Te vrok's $HOME `x`"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString othersFile = root.filePath(QStringLiteral("root-only"));
        writeFile(othersFile, "root's own");
        if (linkAtOld) {
            ASSERT_TRUE(QFile::link(othersFile, QDir(folder).filePath(QStringLiteral("tevrok.old"))));
        }
        const QString executable = QDir(folder).filePath(QStringLiteral("tevrok"));
        const QByteArray oldProgram = "#!/bin/sh\necho old > started.txt\n";
        const QByteArray newProgram = "#!/bin/sh\necho new > started.txt\n";
        writeFile(executable, oldProgram);
        writeFile(QDir(folder).filePath(QStringLiteral("TEVROK.NEW")), newProgram);

        QProcess running;
        running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(running.waitForStarted());

        const QString script = QDir(folder).filePath(QStringLiteral("run.sh"));
        UpdateScript::write(script, UpdateScript::posixText(executable, running.processId()));
        QProcess shell;
        shell.setWorkingDirectory(folder);
        shell.start(QStringLiteral("/bin/sh"), {script});
        ASSERT_TRUE(shell.waitForFinished(15000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

        EXPECT_TRUE(running.waitForFinished(1000));
        EXPECT_EQ(running.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("tevrok.old"))), oldProgram);
        EXPECT_EQ(readAll(executable), newProgram);
        EXPECT_TRUE(QFileInfo(executable).isExecutable());
        EXPECT_EQ(readAll(QDir(folder).filePath(QStringLiteral("started.txt"))), "new\n");
        EXPECT_FALSE(QFileInfo(QDir(folder).filePath(QStringLiteral("tevrok.old"))).isSymLink());
        EXPECT_EQ(readAll(othersFile), "root's own");
        EXPECT_EQ(QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tevrok.")), QStringList());
    }
}

TEST(UpdateScriptFile, FullDiskLeavesTheEarlierScriptAndNamesTheFile)
{
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("run.cmd"));
    const QByteArray earlier = "TIMEOUT /T 2\r\ntaskkill /f /im old.exe\r\n";
    writeFile(script, earlier);
    try {
        const FileSizeLimit fullDisk(8);
        UpdateScript::write(script, UpdateScript::windowsText(QStringLiteral("C:\\Tevrok\\tevrok.exe")));
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QDir::toNativeSeparators(script)), -1) << error.what();
    }
    EXPECT_EQ(readAll(script), earlier);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("run.cmd")});
}

} // namespace
