#include "config/ProgramKeys.h"

#include "config/BuildSettings.h"
#include "config/ConnectionString.h"
#include "config/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using tevrok::DatabaseProvider;
using tevrok::IniFile;
using tevrok::ProgramKeys;

namespace {

class ProgramKeysTest : public ::testing::Test {
protected:
    IniFile iniWith(const QByteArray& bytes)
    {
        const QString path = dir_.filePath("tumbel.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return IniFile(path);
    }

    // A new fixture is built for each test, so no file carries over from one test to the next.
    QTemporaryDir dir_;
};

TEST_F(ProgramKeysTest, DefaultsWhenTheKeysAreMissingOrEmpty)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("[tevrok]\r\nprovider=\r\nodbcdriver=\r\n")}) {
        const IniFile ini = iniWith(bytes);
        EXPECT_EQ(ProgramKeys::provider(ini), DatabaseProvider::SqlServer);
#ifdef _WIN32
        EXPECT_EQ(ProgramKeys::odbcDriver(ini), "SQL Server");
#else
        EXPECT_EQ(ProgramKeys::odbcDriver(ini), "FreeTDS");
#endif
        EXPECT_EQ(ProgramKeys::withdrawUrl(ini), tevrok::build::withdrawUrl);
        EXPECT_EQ(ProgramKeys::updateUrl(ini),
                  ProgramKeys::editionUpdateUrl(tevrok::build::updateUrl, tevrok::build::updateFile));
    }
}

// Only the host is the build's: the scheme and the path are those of the supplier's withdrawal
// form and the maker's published build.
TEST_F(ProgramKeysTest, DefaultAddressesPutTheFixedPathsOnTheBuildsHosts)
{
    const IniFile ini = iniWith({});
    const struct {
        const char* name;
        QString address;
        QString host;
        QString path;
    } defaults[] = {
        {"withdrawal page", ProgramKeys::withdrawUrl(ini), tevrok::build::withdrawHost, "/lumet.aspx"},
        {"update location", ProgramKeys::updateUrl(ini), tevrok::build::updateHost,
         QStringLiteral("/tumbel/") + tevrok::build::updateFile},
    };
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.name);
        const QUrl url(d.address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << d.address.toStdString();
        EXPECT_EQ(url.scheme(), "http");
        EXPECT_EQ(url.host(), d.host);
        EXPECT_EQ(url.port(), -1);
        EXPECT_EQ(url.path(), d.path);
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
    }
}

TEST_F(ProgramKeysTest, ReadsSectionTevrok)
{
    // The provider under [option] is a decoy: reading it, or falling back to the default, would
    // both give SqlServer. The mixed case of Tevrok and SQLite must not matter.
    const IniFile ini =
        iniWith("[option]\r\nprovider=sqlserver\r\n[Tevrok]\r\nprovider=SQLite\r\n"
                "odbcdriver=ODBC Driver 18 for SQL Server\r\nwithdrawurl=http://w/\r\nupdateurl=http://u/\r\n");
    EXPECT_EQ(ProgramKeys::provider(ini), DatabaseProvider::Sqlite);
    EXPECT_EQ(ProgramKeys::odbcDriver(ini), "ODBC Driver 18 for SQL Server");
    EXPECT_EQ(ProgramKeys::withdrawUrl(ini), "http://w/");
    EXPECT_EQ(ProgramKeys::updateUrl(ini), "http://u/");
}

// The Windows 7 edition takes its own builds from the same place: the published file's name
// changes, nothing else of the address.
TEST_F(ProgramKeysTest, TheEditionsUpdateFileTakesThePlaceOfTevrokExe)
{
    const struct {
        const char* url;
        const char* x64;  // with the file Tevrok.exe
        const char* win7; // with the file Tevrok-win7.exe
    } cases[] = {
        {"http://h/tumbel/Tevrok.exe", "http://h/tumbel/Tevrok.exe", "http://h/tumbel/Tevrok-win7.exe"},
        {"https://h:8443/a/b/tevrok.EXE", "https://h:8443/a/b/Tevrok.exe", "https://h:8443/a/b/Tevrok-win7.exe"},
        {"http://h/Tevrok.exe?channel=1#top", "http://h/Tevrok.exe?channel=1#top",
         "http://h/Tevrok-win7.exe?channel=1#top"},
        {"http://h/Tevrok.exe#x?y", "http://h/Tevrok.exe#x?y", "http://h/Tevrok-win7.exe#x?y"},
        // Another file, or Tevrok.exe not as the last segment: left as the administrator wrote it.
        {"http://h/tumbel/MyTevrok.exe", "http://h/tumbel/MyTevrok.exe", "http://h/tumbel/MyTevrok.exe"},
        {"http://h/Tevrok.exe/latest", "http://h/Tevrok.exe/latest", "http://h/Tevrok.exe/latest"},
        {"http://h/get?file=Tevrok.exe", "http://h/get?file=Tevrok.exe", "http://h/get?file=Tevrok.exe"},
        {"Tevrok.exe", "Tevrok.exe", "Tevrok.exe"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ProgramKeys::editionUpdateUrl(c.url, "Tevrok.exe"), c.x64);
        EXPECT_EQ(ProgramKeys::editionUpdateUrl(c.url, "Tevrok-win7.exe"), c.win7);
    }
    // The build's own edition is the one the key gives.
    const IniFile ini = iniWith("[tevrok]\r\nupdateurl=http://u/x/Tevrok.exe\r\n");
    EXPECT_EQ(ProgramKeys::updateUrl(ini), QStringLiteral("http://u/x/") + tevrok::build::updateFile);
}

// The about box names the edition that runs, as the programs' version information does: the
// Qt 5 build is the 32-bit Windows 7 edition, with its own update file, the Qt 6 Windows build
// the 64-bit one.
TEST(BuildSettings, EachWindowsBuildNamesItsOwnEdition)
{
    const QString name = QString::fromUtf8(tevrok::build::editionName);
#if defined(_WIN32)
    const bool win7 = QT_VERSION_MAJOR == 5;
    EXPECT_EQ(sizeof(void*), win7 ? 4u : 8u);
    EXPECT_EQ(name, win7 ? QStringLiteral("Windows 7 版") : QStringLiteral("64 位版"));
    EXPECT_STREQ(tevrok::build::updateFile, win7 ? "Tevrok-win7.exe" : "Tevrok.exe");
#else
    EXPECT_TRUE(name.isEmpty()) << name.toStdString();
#endif
}

TEST_F(ProgramKeysTest, UnknownProviderIsAnError)
{
    const IniFile ini = iniWith("[tevrok]\r\nprovider=oracle\r\n");
    try {
        ProgramKeys::provider(ini);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("配置文件 %1 中的数据库类型“oracle”无效，应为 sqlserver 或 sqlite")
                      .arg(QDir::toNativeSeparators(ini.path())));
    }
}

// The automatic upload's two pauses: a value that is no whole number (or below what the key
// allows) is never a box and never a stop: the run takes the default (or the least) and the
// day's log gets one line naming the key and the value.
TEST_F(ProgramKeysTest, ThePausesOfTheAutomaticUploadTakeAWholeNumberOrSayWhatTheyTookInstead)
{
    const struct {
        const char* line;
        int resumePause;
        bool resumeNote;
        int sendInterval;
        bool intervalNote;
    } cases[] = {
        {"", 600, false, 1000, false},
        {"resumepause=\r\nsendinterval=", 600, false, 1000, false},
        {"resumepause=5\r\nsendinterval=300", 5, false, 300, false},
        {"RESUMEPAUSE = 1 \r\nSendInterval=100", 1, false, 100, false},
        {"resumepause=0\r\nsendinterval=99", 600, true, 100, true},
        {"resumepause=-5\r\nsendinterval=-5", 600, true, 100, true},
        {"resumepause=10 分钟\r\nsendinterval=1 s", 600, true, 1000, true},
        {"resumepause=1.5\r\nsendinterval=0x64", 600, true, 1000, true},
        {"resumepause=+5\r\nsendinterval=3000000000", 600, true, 1000, true},
        {"resumepause=2147483647\r\nsendinterval=2147483647", 2147483647, false, 2147483647, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const IniFile ini = iniWith(QByteArray("[tevrok]\r\n") + QByteArray(c.line) + "\r\n");
        const ProgramKeys::Number resumePause = ProgramKeys::resumePauseSeconds(ini);
        const ProgramKeys::Number sendInterval = ProgramKeys::sendIntervalMs(ini);
        EXPECT_EQ(resumePause.value, c.resumePause);
        EXPECT_EQ(sendInterval.value, c.sendInterval);
        EXPECT_EQ(!resumePause.note.isEmpty(), c.resumeNote) << resumePause.note.toStdString();
        EXPECT_EQ(!sendInterval.note.isEmpty(), c.intervalNote) << sendInterval.note.toStdString();
    }

    const IniFile ini = iniWith("[tevrok]\r\nresumepause=abc\r\nsendinterval=50\r\n");
    const QString path = QDir::toNativeSeparators(ini.path());
    EXPECT_EQ(ProgramKeys::resumePauseSeconds(ini).note,
              " --- 配置文件 " + path + " 中 resumepause 的值“abc”不是大于 0 的整数秒数，按 600 秒");
    EXPECT_EQ(ProgramKeys::sendIntervalMs(ini).note,
              " --- 配置文件 " + path + " 中 sendinterval 的值“50”小于 100 毫秒，按 100 毫秒");
}

// trustservercertificate, encrypt and windowsauth take 1 and 0; a missing or empty key keeps
// today's connection, and so does any other value, which is noted once for the day's log.
TEST_F(ProgramKeysTest, SqlServerSecurityTakesOneAndZeroAndNotesAnythingElse)
{
    const struct {
        const char* lines;
        std::optional<bool> trust;
        bool encrypt;
        bool windowsAuth;
        QStringList notedValues;
    } cases[] = {
        {"", std::nullopt, false, false, {}},
        {"trustservercertificate=\r\nencrypt=\r\nwindowsauth=\r\n", std::nullopt, false, false, {}},
        {"trustservercertificate=1\r\nencrypt=1\r\nwindowsauth=1\r\n", true, true, true, {}},
        {"trustservercertificate=0\r\nencrypt=0\r\nwindowsauth=0\r\n", false, false, false, {}},
        {"trustservercertificate=yes\r\nencrypt=2\r\nwindowsauth=true\r\n",
         std::nullopt,
         false,
         false,
         {"trustservercertificate的值“yes”", "encrypt的值“2”", "windowsauth的值“true”"}},
        {"encrypt=1\r\nwindowsauth=on\r\n", std::nullopt, true, false, {"windowsauth的值“on”"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const IniFile ini = iniWith(QByteArray("[tevrok]\r\n") + c.lines);
        QStringList notes;
        const tevrok::SqlServerSecurity security = ProgramKeys::sqlServerSecurity(ini, notes);
        EXPECT_EQ(security.trustServerCertificate, c.trust);
        EXPECT_EQ(security.encrypt, c.encrypt);
        EXPECT_EQ(security.windowsAuthentication, c.windowsAuth);
        ASSERT_EQ(notes.size(), c.notedValues.size()) << notes.join('\n').toStdString();
        for (qsizetype i = 0; i < notes.size(); ++i) {
            QString note = notes[i];
            note.remove(u' ');
            EXPECT_TRUE(note.contains(c.notedValues[i]) && note.contains(QStringLiteral("不是1或0，按未设置")))
                << notes[i].toStdString();
            EXPECT_TRUE(notes[i].startsWith(" --- ")) << notes[i].toStdString();
        }
    }
}

} // namespace
