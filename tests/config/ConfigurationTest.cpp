#include "config/Configuration.h"

#include "config/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using tevrok::Configuration;
using tevrok::ConnectionSettings;
using tevrok::IniFile;

namespace {

std::optional<QByteArray> contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// What the window saw when each step told it, and the file at that moment.
struct Reading {
    std::optional<bool> uploadSwitch;
    std::optional<QByteArray> fileAtSwitch;
    std::optional<QTime> uploadTime;
    std::optional<QByteArray> fileAtTime;
    ConnectionSettings settings;
};

Reading readConfiguration(IniFile& ini)
{
    Reading reading;
    reading.settings = Configuration::read(
        ini,
        [&](bool on) {
            reading.uploadSwitch = on;
            reading.fileAtSwitch = contentOf(ini.path());
        },
        [&](QTime time) {
            reading.uploadTime = time;
            reading.fileAtTime = contentOf(ini.path());
        });
    return reading;
}

struct StartCase {
    const char* name;
    std::optional<QByteArray> before; // nullopt: no file
    bool uploadSwitch;
    QTime uploadTime;
    std::optional<QByteArray> afterSwitch; // the file when the time is read
    QByteArray after;
};

const StartCase startCases[] = {
    {"NoFile", std::nullopt, false, QTime(0, 0), QByteArray("[option]\r\ndsopen=0\r\n"),
     "[option]\r\ndsopen=0\r\ndstime=0:10:00\r\n"},
    {"OnWithTime", QByteArray("[option]\r\ndsopen=1\r\ndstime=08:30:00\r\n"), true, QTime(8, 30),
     QByteArray("[option]\r\ndsopen=1\r\ndstime=08:30:00\r\n"), "[option]\r\ndsopen=1\r\ndstime=08:30:00\r\n"},
    {"MidnightIsRewritten", QByteArray("[option]\r\ndsopen=1\r\ndstime=00:00:00\r\n[x]\r\n"), true, QTime(0, 0),
     QByteArray("[option]\r\ndsopen=1\r\ndstime=00:00:00\r\n[x]\r\n"),
     "[option]\r\ndsopen=1\r\ndstime=0:10:00\r\n[x]\r\n"},
    {"AnyNonZeroIsOn", QByteArray("[option]\r\ndsopen=2\r\ndstime=8:30\r\n"), true, QTime(8, 30),
     QByteArray("[option]\r\ndsopen=2\r\ndstime=8:30\r\n"), "[option]\r\ndsopen=2\r\ndstime=8:30\r\n"},
    {"NonIntegerIsOffAndRewritten", QByteArray("[option]\r\ndsopen=yes\r\ndstime=0:10:00\r\n"), false, QTime(0, 10),
     QByteArray("[option]\r\ndsopen=0\r\ndstime=0:10:00\r\n"), "[option]\r\ndsopen=0\r\ndstime=0:10:00\r\n"},
    {"ZeroIsWrittenAgain", QByteArray("[option]\r\nDSOPEN = 0 \r\ndstime=23:59:59\r\n"), false, QTime(23, 59, 59),
     QByteArray("[option]\r\nDSOPEN=0\r\ndstime=23:59:59\r\n"), "[option]\r\nDSOPEN=0\r\ndstime=23:59:59\r\n"},
    {"InvalidTimeIsMidnight", QByteArray("[option]\r\ndsopen=1\r\ndstime=25:00:00\r\n"), true, QTime(0, 0),
     QByteArray("[option]\r\ndsopen=1\r\ndstime=25:00:00\r\n"), "[option]\r\ndsopen=1\r\ndstime=0:10:00\r\n"},
    {"MissingTimeIsAdded", QByteArray("[option]\r\ndsopen=1\r\n\r\n[billing]\r\nk=v\r\n"), true, QTime(0, 0),
     QByteArray("[option]\r\ndsopen=1\r\n\r\n[billing]\r\nk=v\r\n"),
     "[option]\r\ndsopen=1\r\ndstime=0:10:00\r\n\r\n[billing]\r\nk=v\r\n"},
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigurationStart : public ::testing::TestWithParam<StartCase> {
protected:
    QTemporaryDir dir_;
};

TEST_P(ConfigurationStart, RunsTheStepsInOrder)
{
    const StartCase& c = GetParam();
    const QString path = Configuration::iniPath(dir_.path());
    if (c.before) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*c.before);
    }
    IniFile ini(path);
    const Reading reading = readConfiguration(ini);
    EXPECT_EQ(reading.uploadSwitch, c.uploadSwitch);
    EXPECT_EQ(reading.fileAtSwitch, c.before); // nothing is written before the switch is set
    EXPECT_EQ(reading.uploadTime, c.uploadTime);
    EXPECT_EQ(reading.fileAtTime, c.afterSwitch);
    EXPECT_EQ(contentOf(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationStart, ::testing::ValuesIn(startCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Configuration, ReadsTheConnectionKeys)
{
    QTemporaryDir dir;
    const QString path = Configuration::iniPath(dir.path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The password's Base64 as a settings tool may have broken it, with stray padding.
    file.write(
        "[Option]\r\nMY=SRV01\r\nmydata=billing\r\nuser=sa\r\npassword=5rC05Yqh5pWw5o2u5 66h55CG5Z GY5a+G56CBMTIz=\r\n"
        "dsopen=1\r\ndstime=8:00\r\n");
    file.close();
    IniFile ini(path);
    const ConnectionSettings settings = readConfiguration(ini).settings;
    EXPECT_EQ(settings.serverName, "SRV01");
    EXPECT_EQ(settings.databaseName, "billing");
    EXPECT_EQ(settings.loginName, "sa");
    EXPECT_EQ(settings.loginPassword, QStringLiteral("水务数据管理员密码123"));
}

TEST(Configuration, AMissingFileGivesEmptyConnectionKeysAndIsNamedAsMade)
{
    QTemporaryDir dir;
    IniFile ini(Configuration::iniPath(dir.path()));
    const ConnectionSettings settings = readConfiguration(ini).settings;
    EXPECT_TRUE(settings.serverName.isEmpty());
    EXPECT_TRUE(settings.databaseName.isEmpty());
    EXPECT_TRUE(settings.loginName.isEmpty());
    EXPECT_TRUE(settings.loginPassword.isEmpty());
    EXPECT_EQ(settings.madeIniPath, ini.path());

    // The next start finds the file it made: nothing is named then, though the keys are empty.
    EXPECT_TRUE(readConfiguration(ini).settings.madeIniPath.isEmpty());
}

TEST(Configuration, FailedWriteStopsTheLaterSteps)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("app"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a regular file where the folder should be
    blocker.close();
    const QString path = Configuration::iniPath(dir.filePath("app"));
    IniFile ini(path);
    std::optional<bool> uploadSwitch;
    bool timeSet = false;
    try {
        Configuration::read(
            ini, [&](bool on) { uploadSwitch = on; }, [&](QTime) { timeSet = true; });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Unable to write to " + QDir::toNativeSeparators(path).toStdString());
    }
    EXPECT_EQ(uploadSwitch, false);
    EXPECT_FALSE(timeSet);
}

TEST(Configuration, TimeTextsReadLikeStrToTime)
{
    const struct {
        const char* text;
        QTime expected; // invalid: not a time
    } cases[] = {
        {"0:10:00", QTime(0, 10)},
        {"08:30:00", QTime(8, 30)},
        {"8:30", QTime(8, 30)},
        {"8", QTime(8, 0)},
        {"23:59:59", QTime(23, 59, 59)},
        {"0:0:0", QTime(0, 0)},
        {"24:00:00", QTime()},
        {"8:60", QTime()},
        {"8:30:60", QTime()},
        {"", QTime()},
        {"8:", QTime()},
        {":30", QTime()},
        {"123:00", QTime()},
        {"8:30:00:00", QTime()},
        {"8.30", QTime()},
        {"-1:00", QTime()},
        {"8:3a", QTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Configuration::parseTime(c.text), c.expected) << c.text;
}

// The markers Qt writes and those a Chinese Windows writes, read alike in whatever locale the
// program runs: the system's (see the case below, which runs this one under others) and the
// program's own default.
TEST(Configuration, TwelveHourTimesReadWithEitherMarker)
{
    const QByteArray expectedSystem = qgetenv("TEVROK_EXPECTED_SYSTEM_LOCALE");
    if (!expectedSystem.isEmpty()) {
        ASSERT_EQ(QLocale::system().name(), QString::fromLatin1(expectedSystem));
    }
    const struct {
        const char* text;
        QTime expected;
    } cases[] = {
        {"2:30:00 PM", QTime(14, 30)},    {"PM 2:30:00", QTime(14, 30)},
        {"pm2:30", QTime(14, 30)},        {"12:00:00 AM", QTime(0, 0)},
        {"12:05:00 PM", QTime(12, 5)},    {"11:59:59 am", QTime(11, 59, 59)},
        {"下午 2:30:00", QTime(14, 30)},  {"上午8:15:00", QTime(8, 15)},
        {"2:30:00 下午", QTime(14, 30)},  {"上午 12:10:00", QTime(0, 10)},
        {"下午 12:10:00", QTime(12, 10)}, {"13:00:00 PM", QTime()},
        {"下午 13:00:00", QTime()},       {"PM", QTime()},
        {"2:30 PM PM", QTime()},          {"AM 2:30 PM", QTime()},
        {"上午 2:30 下午", QTime()},      {"2:30 XM", QTime()},
    };
    const QLocale before;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::German)}) {
        QLocale::setDefault(locale);
        for (const auto& c : cases)
            EXPECT_EQ(Configuration::parseTime(QString::fromUtf8(c.text)), c.expected)
                << c.text << " in " << locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

#if !defined(_WIN32)
// The case above in a process whose system locale (LC_ALL, LANG) is C, American English and
// Chinese.
TEST(Configuration, TwelveHourTimesReadAlikeInEverySystemLocale)
{
    const struct {
        const char* environment;
        const char* name;
    } locales[] = {{"C", "C"}, {"en_US.UTF-8", "en_US"}, {"zh_CN.UTF-8", "zh_CN"}};
    for (const auto& l : locales) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(l.environment));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(l.environment));
        environment.insert(QStringLiteral("TEVROK_EXPECTED_SYSTEM_LOCALE"), QString::fromLatin1(l.name));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Configuration.TwelveHourTimesReadWithEitherMarker")});
        ASSERT_TRUE(child.waitForFinished(60000)) << l.environment;
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << l.environment << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}
#endif

// The settings save writes "dstime" with the user's long-time format; whatever that format is,
// the next start reads the same time and leaves the key alone.
TEST(Configuration, TimeWrittenInAnyLongTimeFormatReadsBack)
{
    const QLocale english = QLocale::c();
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const struct {
        const char* format;
        const QLocale& locale;
        bool seconds;
    } formats[] = {
        {"h:mm:ss AP", english, true}, {"AP h:mm:ss", english, true}, {"hh:mm:ss ap", english, true},
        {"h:mm AP", english, false},   {"AP h:mm:ss", chinese, true}, {"APh:mm:ss", chinese, true},
        {"h:mm:ss AP", chinese, true}, {"H:mm", english, false},      {"H:mm:ss", english, true},
        {"HH:mm:ss", english, true},   {"HH:mm:ss", chinese, true},
    };
    const QTime times[] = {QTime(0, 10),      QTime(0, 59, 1), QTime(9, 5, 7),   QTime(12, 0),
                           QTime(12, 30, 15), QTime(14, 30),   QTime(23, 59, 59)};
    for (const auto& f : formats) {
        for (const QTime& time : times) {
            const QString text = f.locale.toString(time, QString::fromLatin1(f.format));
            SCOPED_TRACE(text.toStdString());
            const QTime expected = f.seconds ? time : QTime(time.hour(), time.minute());
            EXPECT_EQ(Configuration::parseTime(text), expected) << f.format;

            if (&f.locale != &english)
                continue;
            // Through the file, as the next start reads it; Qt's own QTime::toString is what
            // the save writes.
            QTemporaryDir dir;
            IniFile ini(Configuration::iniPath(dir.path()));
            ini.writeString(Configuration::section, "dsopen", "1");
            ini.writeString(Configuration::section, "dstime", time.toString(QString::fromLatin1(f.format)));
            const QByteArray before = *contentOf(ini.path());
            const Reading reading = readConfiguration(ini);
            EXPECT_EQ(reading.uploadTime, expected) << f.format;
            EXPECT_EQ(contentOf(ini.path()), before) << f.format;
        }
    }
}

} // namespace
