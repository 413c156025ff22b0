// The activity log of a run without a window: its lines go after the day's file's own.
#include "log/AppendingLog.h"

#include "fixtures/SettableClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>

using tevrok::AppendingLog;
using tevrok::LogFile;
using tevrok::testing::SettableClock;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class AppendingLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettableClock clock{QDateTime(QDate(2023, 12, 19), QTime(8, 0, 6, 5))};
    QString folder() const { return dir.filePath(QStringLiteral("log")); }
    QString dayFile() const { return folder() + QStringLiteral("/20231219_qarvo.log"); }
};

TEST_F(AppendingLogTest, EachSaveAppendsTheNewLinesToWhatTheFileHolds)
{
    QDir().mkpath(folder());
    QFile file(dayFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\r\n2023-12-19 07:00:00.000 earlier\r\n");
    file.close();

    AppendingLog log{LogFile(folder())};
    EXPECT_EQ(log.fileName(), QStringLiteral("20231219_qarvo.log"));
    log.addLine(QString());
    log.add(QStringLiteral(" 开始自动上传"));
    log.save();
    EXPECT_FALSE(log.unsaved());
    log.add(QStringLiteral(" 两行\n的答复"));
    log.save();
    EXPECT_EQ(QString::fromUtf8(contentOf(dayFile())),
              QStringLiteral("\r\n2023-12-19 07:00:00.000 earlier\r\n\r\n2023-12-19 08:00:06.005 开始自动上传\r\n"
                             "2023-12-19 08:00:06.005 两行 的答复\r\n"));
}

TEST_F(AppendingLogTest, AFailedSaveKeepsItsLinesForTheNextAndMakesTheFolder)
{
    // A file where the folder should be: the folder cannot be made, the save names the file.
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppendingLog log{LogFile(folder())};
    log.add(QStringLiteral(" 开始自动上传"));
    try {
        log.save();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("20231219_qarvo.log"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(log.unsaved());

    ASSERT_TRUE(QFile::remove(folder()));
    log.save();
    EXPECT_EQ(contentOf(dayFile()), QByteArray("2023-12-19 08:00:06.005 \xE5\xBC\x80\xE5\xA7\x8B\xE8\x87\xAA\xE5\x8A"
                                               "\xA8\xE4\xB8\x8A\xE4\xBC\xA0\r\n"));
}

} // namespace

namespace {

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_ino;
}

} // namespace

// The command's saves append to a day's file in the window's form, the same file growing; a
// file in another form (a last line without CR LF, a bare LF) is written whole once in the
// window's form, and appended to after that.
TEST_F(AppendingLogTest, SavesAppendToAFileInTheWindowsFormAndMendAnyOtherOnce)
{
    const struct {
        const char* name;
        QByteArray before;
        QByteArray firstSave;
        bool firstAppended;
    } cases[] = {
        {"the window's form", "a\r\nb\r\n", "a\r\nb\r\n2023-12-19 08:00:06.005 one\r\n", true},
        {"no file", {}, "2023-12-19 08:00:06.005 one\r\n", true},
        {"last line without its end", "a\r\nb", "a\r\nb\r\n2023-12-19 08:00:06.005 one\r\n", false},
        {"a bare line feed", "a\nb\r\n", "a\r\nb\r\n2023-12-19 08:00:06.005 one\r\n", false},
        // What a run ended in the middle of a save leaves: whole characters only are kept.
        {"cut inside a character", "a\r\nb\xE6\xB0", "a\r\nb\r\n2023-12-19 08:00:06.005 one\r\n", false},
        {"cut between CR and LF", "a\r\nb\r", "a\r\nb\r\n2023-12-19 08:00:06.005 one\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        if (!c.before.isNull()) {
            QFile file(dayFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before);
        }
        const ino_t before = inodeOf(dayFile());
        AppendingLog log{LogFile(folder(), "UTF-8")};
        log.add(QStringLiteral(" one"));
        log.save();
        EXPECT_EQ(contentOf(dayFile()), c.firstSave);
        // Windows gives no inode numbers (0): there only the bytes are compared.
        if (!c.before.isNull() && before != 0) {
            EXPECT_EQ(inodeOf(dayFile()) == before, c.firstAppended);
        }
        const ino_t afterFirst = inodeOf(dayFile());
        log.add(QStringLiteral(" two"));
        log.save();
        EXPECT_EQ(contentOf(dayFile()), c.firstSave + "2023-12-19 08:00:06.005 two\r\n");
        if (afterFirst != 0) {
            EXPECT_EQ(inodeOf(dayFile()), afterFirst) << "appended";
        }
    }
}
