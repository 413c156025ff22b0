// tumbel.ini is shared with the billing system, which uses the Windows profile functions on
// it. The program's own profile-file layer must agree with them both ways: each reads what
// the other wrote, and neither disturbs what else is in the file. The Windows side is the
// cross-compiled Windows test program run under Wine; the test is skipped where either is
// missing.
#include "config/IniFile.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <vector>

using tevrok::IniFile;

namespace {

constexpr auto missing = "<missing>";

struct Entry {
    const char* section;
    const char* key;
    QString value; // UTF-8 texts; for reads, the value expected
};

struct Case {
    const char* name;
    std::optional<QString> initial; // the file before the write, nothing for no file
    Entry write;
    std::vector<Entry> reads;
    std::vector<QString> keptLines; // lines that must still be in the file afterwards
};

// The Windows program under Wine, in a Wine prefix of its own that lives as long as this.
class WindowsProfileFunctions {
public:
    // Empty when Wine or the Windows program is not there.
    static QString unavailableBecause()
    {
        if (QStandardPaths::findExecutable("wine").isEmpty())
            return "wine is not installed";
        if (!QFile::exists(program()))
            return "the Windows test program was not built (MinGW-w64 missing): " + program();
        return {};
    }

    WindowsProfileFunctions()
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.remove("DISPLAY");
        environment_.insert("WINEPREFIX", prefix_.filePath("wine"));
        environment_.insert("WINEDEBUG", "-all");
        environment_.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
        environment_.insert("HOME", prefix_.path());
        // The Chinese ANSI code page of the users' Windows, when the locale Wine takes it
        // from was built beside the program.
        const QString locale = windowsBuild() + "/locale";
        if (QFile::exists(locale + "/zh_CN.UTF-8/LC_CTYPE")) {
            environment_.insert("LOCPATH", locale);
            environment_.insert("LC_ALL", "zh_CN.UTF-8");
            charset_ = "GBK";
        } else {
            environment_.insert("LC_ALL", "C.UTF-8");
            charset_ = "CP1252";
        }
        QProcess boot;
        boot.setProcessEnvironment(environment_);
        boot.start("wineboot", {"-i"});
        booted_ = boot.waitForFinished(180000) && boot.exitCode() == 0;
    }

    ~WindowsProfileFunctions()
    {
        QProcess stop;
        stop.setProcessEnvironment(environment_);
        stop.start("wineserver", {"-k"});
        stop.waitForFinished(30000);
    }

    bool booted() const { return booted_; }
    // The ANSI code page Wine runs with, as a character set for IniFile.
    const std::string& charset() const { return charset_; }

    // Runs "read"/"write" operations on the file and returns one output line for each.
    QStringList run(const QString& file, const QStringList& operations)
    {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.start("wine",
                      QStringList{program(), "profile", "Z:" + QDir::toNativeSeparators(file).replace('/', '\\')} +
                          operations);
        if (!process.waitForFinished(60000))
            return {"timed out"};
        QString output = QString::fromUtf8(process.readAllStandardOutput());
        if (output.endsWith('\n'))
            output.chop(1);
        return output.split('\n');
    }

private:
    static QString windowsBuild() { return QCoreApplication::applicationDirPath() + "/../windows"; }
    static QString program() { return windowsBuild() + "/bin/tevrok_platform_windows_test.exe"; }

    QTemporaryDir prefix_;
    QProcessEnvironment environment_;
    std::string charset_;
    bool booted_ = false;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString longValue()
{
    QString value;
    for (int i = 0; value.size() < 3000; ++i)
        value += QChar(u'A' + i % 26);
    return value;
}

} // namespace

TEST(ProfileFileAgreement, IniFileAndWindowsProfileFunctionsReadWhatTheOtherWrote)
{
    if (const QString reason = WindowsProfileFunctions::unavailableBecause(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    WindowsProfileFunctions windows;
    ASSERT_TRUE(windows.booted()) << "wineboot failed";
    const bool chinese = windows.charset() == "GBK";
    const QString organisation = chinese ? QStringLiteral("城东水务公司") : QStringLiteral("Wasserwerk Zürich");

    const QString full = longValue();
    const std::vector<Case> cases = {
        {"new file",
         std::nullopt,
         {"option", "dsopen", "0"},
         {{"option", "dsopen", "0"}, {"option", "dstime", missing}},
         {}},
        {"new section",
         QStringLiteral("[option]\r\nmy=srv\r\nuser=sa\r\n"),
         {"tevrok", "provider", "sqlite"},
         {{"tevrok", "provider", "sqlite"}, {"option", "my", "srv"}, {"option", "user", "sa"}},
         {}},
        {"existing key in another case",
         QStringLiteral("[Option]\r\nDSOPEN=1\r\ndstime=08:30:00\r\n"),
         {"option", "dsopen", "0"},
         {{"option", "dsopen", "0"}, {"OPTION", "DsOpen", "0"}, {"option", "dstime", "08:30:00"}},
         {}},
        {"value of 3000 characters",
         QStringLiteral("[option]\r\nmy=srv\r\n[other]\r\nx=1\r\n"),
         {"option", "password", full},
         {{"option", "password", full.left(IniFile::maxValueLength)}, {"option", "my", "srv"}, {"other", "x", "1"}},
         {}},
        {"comments and other sections",
         "; billing settings\r\n[system]\r\nname=" + organisation +
             "\r\n\r\n[option]\r\n; upload time\r\nmy=srv\r\ndstime=08:30:00\r\n\r\n[print]\r\nport=LPT1\r\n",
         {"option", "dstime", "0:10:00"},
         {{"option", "dstime", "0:10:00"},
          {"option", "my", "srv"},
          {"system", "name", organisation},
          {"print", "port", "LPT1"}},
         {"; billing settings", "; upload time"}},
        {"text in the ANSI code page",
         QStringLiteral("[option]\r\nmy=srv\r\n"),
         {"option", "note", organisation},
         {{"option", "note", organisation}, {"option", "my", "srv"}},
         {}},
    };

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("tumbel.ini");
    for (const Case& c : cases) {
        for (const bool windowsWrites : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (windowsWrites ? ", written by Windows" : ", written by IniFile"));
            QFile::remove(path);
            if (c.initial) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                const std::string bytes =
                    tevrok::platform::CodePage::fromUtf8(c.initial->toStdString(), windows.charset().c_str());
                file.write(bytes.data(), qsizetype(bytes.size()));
            }

            if (windowsWrites)
                EXPECT_EQ(windows.run(path, {"write", c.write.section, c.write.key, c.write.value}), QStringList{"ok"});
            else
                IniFile(path, windows.charset()).writeString(c.write.section, c.write.key, c.write.value);

            QStringList readOperations;
            for (const Entry& read : c.reads)
                readOperations << "read" << read.section << read.key;
            const QStringList windowsRead = windows.run(path, readOperations);
            ASSERT_EQ(windowsRead.size(), qsizetype(c.reads.size())) << windowsRead.join('|').toStdString();
            const IniFile ini(path, windows.charset());
            for (std::size_t i = 0; i < c.reads.size(); ++i) {
                const Entry& read = c.reads[i];
                SCOPED_TRACE(std::string(read.section) + "/" + read.key);
                EXPECT_EQ(ini.readString(read.section, read.key, missing), read.value) << "read by IniFile";
                EXPECT_EQ(windowsRead[qsizetype(i)], read.value) << "read by Windows";
            }

            const QByteArray after = fileBytes(path);
            const QString text = QString::fromStdString(tevrok::platform::CodePage::toUtf8(
                std::string_view(after.constData(), size_t(after.size())), windows.charset().c_str()));
            for (const QString& line : c.keptLines)
                EXPECT_TRUE(text.contains(line + "\r\n")) << line.toStdString() << " is gone from:\n"
                                                          << text.toStdString();
            // A key found in another case is replaced where it is, not added again.
            EXPECT_EQ(text.count(QStringLiteral("\n") + c.write.key + "=", Qt::CaseInsensitive) +
                          (text.startsWith(QString(c.write.key) + "=", Qt::CaseInsensitive) ? 1 : 0),
                      1)
                << text.toStdString();
        }
    }
}
