#include "log/ActivityLog.h"

#include "fixtures/FileSizeLimit.h"
#include "fixtures/SettableClock.h"
#include "fixtures/TimerStarts.h"
#include "fixtures/WidgetNames.h"
#include "log/LogFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace names = tevrok::testing::names;

using tevrok::ActivityLog;
using tevrok::testing::SettableClock;

namespace {

const QString dayFile = QStringLiteral("log/20231219_qarvo.log");
// The day's file as error messages name it, with the system's separators.
const std::string dayFileNamed = QDir::toNativeSeparators(dayFile).toStdString();
const QString nextDayFile = QStringLiteral("log/20231220_qarvo.log");

QDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read " + path.toUtf8() + ">";
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The what() of the runtime_error the call throws; empty (and a failure) if it throws none.
std::string errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no std::runtime_error thrown";
    return {};
}

// The log view and the two timers as the main window creates and wires them: the auto-save running
// from creation, the idle close stopped, the memo's changes going to changed().
struct LogWindow {
    explicit LogWindow(const QByteArray& charset = {})
        : log(&memo, &autoSaveTimer, &idleCloseTimer, QStringLiteral("log"), charset)
    {
        memo.setObjectName(names::logView);
        autoSaveTimer.setObjectName(names::autoSaveTimer);
        autoSaveTimer.setInterval(5000);
        autoSaveTimer.start();
        idleCloseTimer.setObjectName(names::idleCloseTimer);
        idleCloseTimer.setInterval(1000000);
        QObject::connect(&memo, &QPlainTextEdit::textChanged, [this] { log.changed(); });
    }

    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log;
};

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previousCurrent = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    void TearDown() override { QDir::setCurrent(previousCurrent); }

    QTemporaryDir folder;
    QString previousCurrent;
    SettableClock clock{local(2023, 12, 19, 8, 5, 3, 42)};
};

TEST(ActivityLogFormat, TimestampIs24HourWithMilliseconds)
{
    const struct {
        QDateTime at;
        const char* text;
    } cases[] = {
        {local(2023, 12, 19, 8, 5, 3, 42), "2023-12-19 08:05:03.042"},
        {local(2023, 12, 19, 20, 5, 3, 0), "2023-12-19 20:05:03.000"},
        {local(2024, 1, 1, 0, 0, 0, 999), "2024-01-01 00:00:00.999"},
        {local(2024, 2, 29, 12, 59, 59, 7), "2024-02-29 12:59:59.007"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityLog::timestamp(c.at).toStdString(), c.text);
}

TEST(ActivityLogFormat, FileNameIsTheDateAndQarvo)
{
    EXPECT_EQ(ActivityLog::fileNameFor(QDate(2023, 12, 19)), QStringLiteral("20231219_qarvo.log"));
    EXPECT_EQ(ActivityLog::fileNameFor(QDate(2024, 1, 5)), QStringLiteral("20240105_qarvo.log"));
}

// Runs a test in a time zone ahead of UTC, whatever zone the machine is in.
class ShanghaiTime {
public:
    ShanghaiTime() : previous_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ"))
    {
#if defined(_WIN32)
        // The POSIX form, the only one the Windows C runtime reads.
        qputenv("TZ", "CST-8");
#else
        qputenv("TZ", "Asia/Shanghai");
#endif
        tzset();
    }
    ~ShanghaiTime()
    {
        if (wasSet_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ShanghaiTime(const ShanghaiTime&) = delete;
    ShanghaiTime& operator=(const ShanghaiTime&) = delete;

private:
    QByteArray previous_;
    bool wasSet_;
};

TEST_F(ActivityLogTest, ClockTimeAndDateAreTakenInLocalTime)
{
    const ShanghaiTime zone;
    // 16:30 UTC is half past midnight of the next day in Shanghai.
    clock.set(QDateTime(QDate(2023, 12, 18), QTime(16, 30, 0, 5), QTimeZone::utc()));
    LogWindow w;
    w.log.load();
    w.log.add(QStringLiteral(" --- started"));
    EXPECT_EQ(w.log.fileName(), QStringLiteral("20231219_qarvo.log"));
    EXPECT_EQ(w.log.lines().last(), QStringLiteral("2023-12-19 00:30:00.005 --- started"));
}

TEST_F(ActivityLogTest, LinesAreTheTextSplitAtLineEnds)
{
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}}, {"\n", {""}}, {"a\nb\n", {"a", "b"}}, {"a\nb", {"a", "b"}}, {"a\n\n", {"a", ""}},
    };
    for (const auto& c : cases) {
        LogWindow w;
        w.memo.setPlainText(c.text);
        EXPECT_EQ(w.log.lines(), c.lines) << c.text.toStdString();
    }
}

TEST_F(ActivityLogTest, AddedLineGoesOnARowOfItsOwn)
{
    const struct {
        QString before;
        QString line;
        QString after;
    } cases[] = {
        {"", "", "\n"}, // an empty first line must not be lost
        {"", "a", "a\n"},     {"\n", "a", "\na\n"},         {"x\n", "a", "x\na\n"},
        {"x\n", "", "x\n\n"}, {"typed", "a", "typed\na\n"}, // what the user typed after the last line stays a line
    };
    for (const auto& c : cases) {
        LogWindow w;
        w.memo.setPlainText(c.before);
        w.log.addLine(c.line);
        EXPECT_EQ(w.memo.toPlainText(), c.after) << c.before.toStdString() << " + " << c.line.toStdString();
    }
}

TEST_F(ActivityLogTest, LineBreakOrOtherControlCharacterInsideAnAddedLineIsWrittenAsABlank)
{
    const QString stamp = QStringLiteral("2023-12-19 08:05:03.042");
    const struct {
        QString text;
        QString written;
    } cases[] = {
        {QStringLiteral(" --- a\nb"), QStringLiteral(" --- a b")},
        {QStringLiteral(" --- a\r\nb\r"), QStringLiteral(" --- a  b ")},
        {QStringLiteral(" --- {\"msg\":\"a") + QChar(0x2028) + QStringLiteral("b\"}"),
         QStringLiteral(" --- {\"msg\":\"a b\"}")},
        {QStringLiteral(" --- a") + QChar(0x2029) + QChar(0x2029) + QStringLiteral("b"), QStringLiteral(" --- a  b")},
        // Controls that are not line breaks would still move the text in an editor or reach a
        // terminal as escape sequences.
        {QStringLiteral(" --- a\tb\fc\vd"), QStringLiteral(" --- a b c d")},
        {QStringLiteral(" --- ") + QChar(0) + QStringLiteral("a\x1b[31mb\x7f"), QStringLiteral(" ---  a [31mb ")},
        {QStringLiteral(" --- a") + QChar(0x85) + QChar(0x9B) + QStringLiteral("b"), QStringLiteral(" --- a  b")},
        {QStringLiteral(" --- ") + QChar(0x202E) + QStringLiteral("gnp.exe") + QChar(0x2066) + QChar(0x2069),
         QStringLiteral(" ---  gnp.exe  ")},
        // Printable text around them stays as it is, the characters next to the ranges included.
        {QStringLiteral(" --- 上报 ~") + QChar(0xA1) + QChar(0x2027) + QChar(0x202F) + QChar(0x2065) + QChar(0x206A),
         QStringLiteral(" --- 上报 ~") + QChar(0xA1) + QChar(0x2027) + QChar(0x202F) + QChar(0x2065) + QChar(0x206A)},
    };
    LogWindow w;
    w.log.load();
    QByteArray expected = "\r\n";
    for (const auto& c : cases) {
        w.log.add(c.text);
        EXPECT_EQ(w.log.lines().last(), stamp + c.written) << c.text.toStdString();
        expected += (stamp + c.written).toUtf8() + "\r\n";
    }
    EXPECT_EQ(w.log.lines().size(), 1 + static_cast<int>(std::size(cases)));
    w.log.save();
    EXPECT_EQ(contentOf(dayFile), expected);
}

// Added lines are in the memo's text at once; the view paints them together and scrolls to the
// end at the next turn of the event loop (while lines keep coming, when the log's timer runs).
TEST_F(ActivityLogTest, AddedLinesAreShownTogetherWithTheViewScrolledToTheEnd)
{
    LogWindow w;
    w.memo.resize(300, 120);
    w.memo.show();
    for (int i = 0; i < 200; ++i)
        w.log.add(QStringLiteral(" --- line %1").arg(i));
    EXPECT_EQ(w.log.lines().size(), 200);
    EXPECT_FALSE(w.memo.updatesEnabled()) << "each line painted on its own";
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.memo.updatesEnabled());
    QScrollBar* bar = w.memo.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);
    w.log.add(QStringLiteral(" --- one more"));
    EXPECT_FALSE(w.memo.updatesEnabled());
    w.log.showAddedLines();
    EXPECT_TRUE(w.memo.updatesEnabled());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(w.log.lines().last().endsWith(QStringLiteral(" --- one more")));
}

TEST_F(ActivityLogTest, FirstStartInAnEmptyFolderBeginsWithAnEmptyLine)
{
    LogWindow w;
    w.log.load();
    EXPECT_TRUE(QFileInfo(QStringLiteral("log")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dayFile)) << "loading writes nothing";
    EXPECT_EQ(w.memo.toPlainText(), QStringLiteral("\n"));

    w.log.add(QStringLiteral(" --- started"));
    clock.advance(1500);
    w.log.add(QStringLiteral(" --- second"));
    w.log.save();
    EXPECT_EQ(contentOf(dayFile), QByteArray("\r\n"
                                             "2023-12-19 08:05:03.042 --- started\r\n"
                                             "2023-12-19 08:05:04.542 --- second\r\n"));
}

TEST_F(ActivityLogTest, SecondStartOnTheSameDayContinuesTheDaysFile)
{
    {
        LogWindow first;
        first.log.load();
        first.log.add(QStringLiteral(" --- first run"));
        first.log.save();
    }
    clock.advance(60000);
    LogWindow second;
    second.log.load();
    EXPECT_EQ(second.log.lines(), (QStringList{"", "2023-12-19 08:05:03.042 --- first run", ""}));
    second.log.add(QStringLiteral(" --- second run"));
    second.log.save();
    EXPECT_EQ(contentOf(dayFile), QByteArray("\r\n"
                                             "2023-12-19 08:05:03.042 --- first run\r\n"
                                             "\r\n"
                                             "2023-12-19 08:06:03.042 --- second run\r\n"));
}

TEST_F(ActivityLogTest, TypedTextAfterTheLastLineIsSavedAsALineWithCrLf)
{
    LogWindow w;
    w.log.load();
    w.log.addLine(QStringLiteral("a"));
    QTextCursor cursor = w.memo.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("note"));
    w.log.save();
    EXPECT_EQ(contentOf(dayFile), QByteArray("\r\na\r\nnote\r\n"));
}

TEST_F(ActivityLogTest, LoadAcceptsCrLfAndLfLineEnds)
{
    const struct {
        QByteArray file;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\r\nb", {"a", "b", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"", {""}},
        {"a\r", {"a", ""}},
    };
    QDir().mkpath(QStringLiteral("log"));
    for (const auto& c : cases) {
        writeFile(dayFile, c.file);
        LogWindow w;
        w.log.load();
        EXPECT_EQ(w.log.lines(), c.lines) << c.file.toStdString();
    }
}

// A program ended in the middle of a save leaves the day's last line without its line end, cut
// anywhere, inside a character too: the next start keeps that line's whole characters and ends
// the line, never half a character.
TEST_F(ActivityLogTest, ALastLineCutOffKeepsItsWholeCharactersOnly)
{
    const struct {
        const char* charset;
        QByteArray file;
        QStringList lines;
        QByteArray saved;
    } cases[] = {
        {"UTF-8", "a\r\nb\xE6\xB0", {"a", "b", ""}, "a\r\nb\r\n\r\n"},
        {"UTF-8", "a\r\n\xE6\xB0\xB4\xE8", {"a", QStringLiteral("水"), ""}, "a\r\n\xE6\xB0\xB4\r\n\r\n"},
        {"GBK", "a\r\nb\xCB", {"a", "b", ""}, "a\r\nb\r\n\r\n"},
        {"GBK", "a\r\n\xCB\xAE\xB1", {"a", QStringLiteral("水"), ""}, "a\r\n\xCB\xAE\r\n\r\n"},
        {"GBK", "a\r\nb\r", {"a", "b", ""}, "a\r\nb\r\n\r\n"},
    };
    QDir().mkpath(QStringLiteral("log"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toHex(' ').toStdString());
        writeFile(dayFile, c.file);
        LogWindow w(c.charset);
        w.log.load();
        EXPECT_EQ(w.log.lines(), c.lines);
        w.log.save();
        EXPECT_EQ(contentOf(dayFile), c.saved);
    }
}

// A busy day's file goes into the view a piece at a time once the window runs, ahead of the
// lines this run adds meanwhile; a save or a read of the lines before the end puts the rest in
// first, so the file is written as if it had been loaded at once.
TEST_F(ActivityLogTest, ALargeDaysFileGoesIntoTheViewAheadOfThisRunsLines)
{
    QString earlier;
    for (int i = 0; earlier.size() <= 3 * ActivityLog::loadedAtOnceUnits; ++i)
        earlier += QStringLiteral("2023-12-19 07:%1:00.000  --- data: {\"stationNo\": \"0000%2\"}\n")
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i, 6, 10, QLatin1Char('0'));
    // ASCII lines: the same bytes in every code page the file may be read in.
    QDir().mkpath(QStringLiteral("log"));
    writeFile(dayFile, earlier.toUtf8().replace("\n", "\r\n"));
    const QString added = QStringLiteral("\n2023-12-19 08:05:03.042 --- started\n");
    const QByteArray expectedFile = (earlier + added).toUtf8().replace("\n", "\r\n");

    for (const bool readEarly : {false, true}) {
        SCOPED_TRACE(readEarly ? "saved before the view has it all" : "taken in while the window runs");
        LogWindow w;
        w.log.load();
        w.log.add(QStringLiteral(" --- started"));
        ASSERT_TRUE(w.log.takingInDaysFile());
        EXPECT_LT(w.memo.document()->characterCount(), earlier.size()) << "taken in at once";
        if (!readEarly) {
            for (int turns = 0; w.log.takingInDaysFile() && turns < 1000; ++turns)
                QCoreApplication::processEvents();
            EXPECT_FALSE(w.log.takingInDaysFile());
            EXPECT_EQ(w.memo.toPlainText(), earlier + added);
        }
        w.log.save();
        EXPECT_EQ(contentOf(dayFile), expectedFile);
        EXPECT_EQ(w.log.lines().size(), earlier.count(u'\n') + 2);
        writeFile(dayFile, earlier.toUtf8().replace("\n", "\r\n"));
    }
}

TEST_F(ActivityLogTest, ChineseIsWrittenAndReadInTheFilesCharset)
{
    {
        LogWindow w("GBK");
        w.log.load();
        w.log.addLine(QStringLiteral("水表 --- 数据"));
        w.log.save();
    }
    // 水 CBAE, 表 B1ED, 数 CAFD, 据 BEDD in GBK; no byte-order mark.
    EXPECT_EQ(contentOf(dayFile), QByteArray("\r\n\xCB\xAE\xB1\xED --- \xCA\xFD\xBE\xDD\r\n"));
    LogWindow again("GBK");
    again.log.load();
    EXPECT_EQ(again.log.lines(), (QStringList{"", QStringLiteral("水表 --- 数据"), ""}));
}

TEST_F(ActivityLogTest, ChangesStartTheAutoSaveOnceAndStopTheIdleCloseUntilTheSave)
{
    LogWindow w;
    w.log.load();
    w.log.autoSave(); // the tick after start-up: the database may now close when idle
    ASSERT_FALSE(w.autoSaveTimer.isActive());
    ASSERT_TRUE(w.idleCloseTimer.isActive());

    TimerStarts autoSaveTimer(w.autoSaveTimer);
    TimerStarts idleCloseTimer(w.idleCloseTimer);
    for (int i = 0; i < 10; ++i) {
        w.log.add(QStringLiteral(" --- change %1").arg(i));
        clock.advance(100);
    }
    EXPECT_TRUE(w.autoSaveTimer.isActive());
    EXPECT_EQ(autoSaveTimer.starts, 1);
    EXPECT_EQ(autoSaveTimer.stops, 0) << "a running auto-save was restarted, postponing the save";
    EXPECT_FALSE(w.idleCloseTimer.isActive());
    EXPECT_EQ(idleCloseTimer.stops, 1);

    w.log.autoSave();
    EXPECT_FALSE(w.autoSaveTimer.isActive());
    EXPECT_TRUE(w.idleCloseTimer.isActive());
    EXPECT_EQ(idleCloseTimer.starts, 1);
    EXPECT_EQ(w.log.lines().size(), 11);
    EXPECT_EQ(contentOf(dayFile).count("\r\n"), 11);

    // A save while the idle close runs starts its count again.
    w.log.save();
    EXPECT_EQ(idleCloseTimer.stops, 2);
    EXPECT_EQ(idleCloseTimer.starts, 2);
    EXPECT_TRUE(w.idleCloseTimer.isActive());
    EXPECT_FALSE(w.autoSaveTimer.isActive()) << "a save is no change of the memo";
}

TEST_F(ActivityLogTest, RolloverAfterMidnightSavesYesterdayAndClears)
{
    clock.set(local(2023, 12, 19, 23, 59, 58));
    LogWindow w;
    w.log.load();
    w.log.add(QStringLiteral(" --- evening"));
    w.log.autoSave();
    clock.set(local(2023, 12, 20, 0, 1, 0));
    w.log.add(QStringLiteral(" --- after midnight"));

    clock.set(local(2023, 12, 20, 0, 3, 0));
    EXPECT_TRUE(w.log.rollover());
    EXPECT_EQ(contentOf(dayFile), QByteArray("\r\n"
                                             "2023-12-19 23:59:58.000 --- evening\r\n"
                                             "2023-12-20 00:01:00.000 --- after midnight\r\n"));
    EXPECT_EQ(w.log.fileName(), QStringLiteral("20231220_qarvo.log"));
    EXPECT_TRUE(w.log.lines().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(nextDayFile));
    EXPECT_TRUE(w.autoSaveTimer.isActive()) << "clearing is a change that the auto-save must write";

    w.log.autoSave();
    EXPECT_EQ(contentOf(nextDayFile), QByteArray());
    w.log.add(QStringLiteral(" --- new day"));
    w.log.autoSave();
    EXPECT_EQ(contentOf(nextDayFile), QByteArray("2023-12-20 00:03:00.000 --- new day\r\n"));
}

TEST_F(ActivityLogTest, LaterRolloverRunsSaveWithoutClearing)
{
    clock.set(local(2023, 12, 19, 23, 0, 0));
    LogWindow w;
    w.log.load();
    w.log.add(QStringLiteral(" --- yesterday"));
    clock.set(local(2023, 12, 20, 0, 2, 59));
    ASSERT_TRUE(w.log.rollover());
    const QByteArray yesterday = contentOf(dayFile);

    for (int second = 0; second < 2; ++second) {
        clock.set(local(2023, 12, 20, 0, 3, second));
        w.log.add(QStringLiteral(" --- tick"));
        EXPECT_FALSE(w.log.rollover());
        EXPECT_EQ(w.log.lines().size(), second + 1);
    }
    EXPECT_EQ(contentOf(nextDayFile), QByteArray("2023-12-20 00:03:00.000 --- tick\r\n"
                                                 "2023-12-20 00:03:01.000 --- tick\r\n"));
    EXPECT_EQ(contentOf(dayFile), yesterday);
}

TEST_F(ActivityLogTest, StartAfterMidnightIsNotClearedAtTheRollover)
{
    clock.set(local(2023, 12, 20, 0, 1, 0));
    LogWindow w;
    w.log.load();
    w.log.add(QStringLiteral(" --- started"));
    clock.set(local(2023, 12, 20, 0, 3, 0));
    EXPECT_FALSE(w.log.rollover());
    EXPECT_EQ(w.log.lines(), (QStringList{"", "2023-12-20 00:01:00.000 --- started"}));
    EXPECT_EQ(contentOf(nextDayFile), QByteArray("\r\n2023-12-20 00:01:00.000 --- started\r\n"));
    EXPECT_FALSE(QFileInfo::exists(dayFile));
}

TEST_F(ActivityLogTest, FailedSaveNamesTheFileAndKeepsThePreviousContent)
{
    const struct {
        const char* obstacle;
        std::function<void(LogWindow&)> prepare;
        bool fullDisk;
    } cases[] = {
        {"log is a regular file",
         [](LogWindow&) {
             QDir(QStringLiteral("log")).removeRecursively();
             writeFile(QStringLiteral("log"), "not a folder");
         },
         false},
        {"the day's file is a folder", [](LogWindow&) { QDir().mkpath(dayFile); }, false},
#if !defined(_WIN32)
        {"the disk is full",
         [](LogWindow& w) {
             w.log.add(QStringLiteral(" --- saved before"));
             w.log.save();
             w.log.addLine(QString(8192, u'x'));
         },
         true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacle);
        QDir(QStringLiteral("log")).removeRecursively();
        QFile::remove(QStringLiteral("log"));
        LogWindow w;
        w.log.load();
        c.prepare(w);
        const QByteArray before = QFileInfo(dayFile).isFile() ? contentOf(dayFile) : QByteArray();
        const QByteArray logBefore = QFileInfo(QStringLiteral("log")).isFile() ? contentOf("log") : QByteArray();

        std::string message;
        {
#if !defined(_WIN32)
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(4096);
#endif
            message = errorOf([&] { w.log.save(); });
        }
        EXPECT_NE(message.find(dayFileNamed), std::string::npos) << message;
        EXPECT_GT(message.size(), std::string("Cannot write log/20231219_qarvo.log: ").size()) << "no reason given";

        if (QFileInfo(dayFile).isFile()) {
            EXPECT_EQ(contentOf(dayFile), before);
            EXPECT_EQ(QDir(QStringLiteral("log")).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("20231219_qarvo.log")})
                << "the unfinished copy must not stay behind";
        }
        if (QFileInfo(QStringLiteral("log")).isFile()) {
            EXPECT_EQ(contentOf("log"), logBefore);
        }
    }
}

TEST_F(ActivityLogTest, UnreadableDaysFileThrowsFromLoad)
{
    // A folder in the file's place cannot be read even by root.
    QDir().mkpath(dayFile);
    LogWindow w;
    const std::string message = errorOf([&] { w.log.load(); });
    EXPECT_NE(message.find(dayFileNamed), std::string::npos) << message;
}

// The day's file held by another program while the window is created: it cannot be read, and
// the run's lines pile up in an empty view. Whenever the file can be read again, the next save
// puts the earlier runs' lines ahead of the view's; a save before that leaves the file alone
// and keeps quiet about the reason load() already gave.
TEST_F(ActivityLogTest, ADaysFileUnreadableAtLoadKeepsItsLinesThroughEverySave)
{
    const QByteArray earlierRuns = "\r\n2023-12-19 07:00:00.000 --- first run\r\n"
                                   "\r\n2023-12-19 07:30:00.000 --- second run\r\n";
    const struct {
        const char* name;
        int savesWhileHeld;
        bool fileGoneMeanwhile;
        QByteArray file;
    } cases[] = {
        {"readable again at the first save", 0, false, earlierRuns + "\r\n2023-12-19 08:05:03.042 --- third run\r\n"},
        {"still held at three saves", 3, false, earlierRuns + "\r\n2023-12-19 08:05:03.042 --- third run\r\n"},
        {"removed while held", 1, true, "\r\n2023-12-19 08:05:03.042 --- third run\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QStringLiteral("log")).removeRecursively();
        QDir().mkpath(QStringLiteral("log"));
        writeFile(QStringLiteral("log/held"), earlierRuns);
        // A folder in the file's place cannot be read even by root: the file is held.
        QDir().mkpath(dayFile);

        LogWindow w;
        const std::string loadError = errorOf([&] { w.log.load(); });
        EXPECT_NE(loadError.find(dayFileNamed), std::string::npos) << loadError;
        EXPECT_TRUE(w.log.lines().isEmpty());
        w.log.add(QStringLiteral(" --- third run"));

        for (int save = 0; save < c.savesWhileHeld; ++save) {
            EXPECT_NO_THROW(w.log.autoSave()) << "the reason was shown by the load";
            EXPECT_TRUE(QFileInfo(dayFile).isDir()) << "a save replaced the file it could not read";
            EXPECT_TRUE(w.autoSaveTimer.isActive()) << "the lines wait for the next save";
        }
        EXPECT_EQ(w.log.lines(), QStringList{QStringLiteral("2023-12-19 08:05:03.042 --- third run")});

        ASSERT_TRUE(QDir().rmdir(dayFile));
        if (c.fileGoneMeanwhile)
            ASSERT_TRUE(QFile::remove(QStringLiteral("log/held")));
        else
            ASSERT_TRUE(QFile::rename(QStringLiteral("log/held"), dayFile));
        w.log.autoSave();
        EXPECT_EQ(contentOf(dayFile), c.file);
        EXPECT_EQ(w.memo.toPlainText().toUtf8(), QByteArray(c.file).replace("\r\n", "\n"))
            << "the view shows the day as a load would have";

        // Taken in once: later saves write the same lines again, none twice.
        w.log.add(QStringLiteral(" --- later"));
        w.log.save();
        EXPECT_EQ(contentOf(dayFile), c.file + "2023-12-19 08:05:03.042 --- later\r\n");
    }
}

#if !defined(_WIN32)
// A save that fails for a lasting reason (the folder gone, the disk full) is shown once, not
// at every retry; the lines stay in the view, a retry follows every 5 s without holding off the
// idle close, and the first save after the fault writes every line once.
TEST_F(ActivityLogTest, AFailingAutoSaveIsShownOncePerReasonAndWritesEverythingOnceItWorks)
{
    LogWindow w;
    w.log.load();
    w.log.add(QStringLiteral(" --- before the fault"));
    w.log.autoSave();
    const QByteArray saved = contentOf(dayFile);

    const auto folderIsAFile = [] {
        QDir(QStringLiteral("log")).removeRecursively();
        writeFile(QStringLiteral("log"), "not a folder");
    };
    const auto folderWorks = [] {
        QFile::remove(QStringLiteral("log"));
        QDir().mkpath(QStringLiteral("log"));
    };
    std::optional<FileSizeLimit> fullDisk;
    const struct {
        const char* step;
        std::function<void()> fault;
        bool lineAdded;
        bool throws;
    } steps[] = {
        {"the disk fills up", [&] { fullDisk.emplace(64); }, true, true},
        {"still full", [] {}, true, false},
        {"still full, nothing logged since", [] {}, false, false},
        {"the folder replaced by a file: another reason",
         [&] {
             fullDisk.reset();
             folderIsAFile();
         },
         true, true},
        {"still a file", [] {}, true, false},
    };
    int line = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.fault();
        if (s.lineAdded)
            w.log.add(QStringLiteral(" --- during the fault %1").arg(++line));
        TimerStarts idleCloseTimer(w.idleCloseTimer);
        bool threw = false;
        try {
            w.log.autoSave();
        } catch (const std::runtime_error&) {
            threw = true;
        }
        EXPECT_EQ(threw, s.throws);
        EXPECT_TRUE(w.autoSaveTimer.isActive()) << "no retry armed";
        if (!s.lineAdded) {
            EXPECT_EQ(idleCloseTimer.starts, 0) << "a bare retry restarted the idle-close count";
        }
    }
    EXPECT_EQ(w.log.lines().size(), 2 + line);

    folderWorks();
    EXPECT_NO_THROW(w.log.autoSave());
    EXPECT_FALSE(w.autoSaveTimer.isActive()) << "retries go on after a save that worked";
    QByteArray expected = saved;
    for (int i = 1; i <= line; ++i)
        expected += "2023-12-19 08:05:03.042 --- during the fault " + QByteArray::number(i) + "\r\n";
    EXPECT_EQ(contentOf(dayFile), expected);

    // A fault after a save that worked is shown again, even for the earlier reason.
    folderIsAFile();
    w.log.add(QStringLiteral(" --- again"));
    EXPECT_THROW(w.log.autoSave(), std::runtime_error);
    // Saves the program asks for outright (closing, the update) always report their failure.
    EXPECT_THROW(w.log.save(), std::runtime_error);
    EXPECT_THROW(w.log.save(), std::runtime_error);
}
#endif

// A rollover whose saves fail keeps the old day's lines in the view and the old file name, and
// stays due until a save works; then it switches as it would have at 00:03.
TEST_F(ActivityLogTest, ARolloverHeldBackByAFailingFolderSwitchesOnceItWorks)
{
    clock.set(local(2023, 12, 19, 23, 59, 0));
    LogWindow w;
    w.log.load();
    w.log.add(QStringLiteral(" --- evening"));
    QDir(QStringLiteral("log")).removeRecursively();
    writeFile(QStringLiteral("log"), "not a folder");

    clock.set(local(2023, 12, 20, 0, 3, 0));
    EXPECT_THROW(w.log.rollover(), std::runtime_error);
    clock.advance(1000);
    EXPECT_FALSE(w.log.rollover()) << "the same reason again";
    EXPECT_TRUE(w.log.rolloverDue());
    EXPECT_EQ(w.log.fileName(), QStringLiteral("20231219_qarvo.log"));
    w.log.add(QStringLiteral(" --- after 00:03"));
    EXPECT_EQ(w.log.lines().size(), 3);

    QFile::remove(QStringLiteral("log"));
    QDir().mkpath(QStringLiteral("log"));
    clock.set(local(2023, 12, 20, 0, 10, 0));
    EXPECT_TRUE(w.log.rollover());
    EXPECT_FALSE(w.log.rolloverDue());
    EXPECT_EQ(w.log.fileName(), QStringLiteral("20231220_qarvo.log"));
    EXPECT_TRUE(w.log.lines().isEmpty());
    EXPECT_EQ(contentOf(dayFile), QByteArray("\r\n2023-12-19 23:59:00.000 --- evening\r\n"
                                             "2023-12-20 00:03:01.000 --- after 00:03\r\n"));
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

// The auto-save appends what is new when the memo only grew at its end, and writes the whole
// file when text above was edited, when the last line had no line end, or when someone else
// changed the file; either way the file holds exactly the bytes of a whole save of the memo.
TEST_F(ActivityLogTest, SavesAppendWhatIsNewAndWriteExactlyTheBytesOfAWholeSave)
{
    const auto atEnd = [](QPlainTextEdit& memo, const QString& text) {
        QTextCursor cursor(memo.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    };
    const struct {
        const char* name;
        std::function<void(LogWindow&)> change;
        bool appended;
    } steps[] = {
        {"lines added", [](LogWindow& w) { w.log.add(QStringLiteral(" 成功连接到数据源：SRV01,sfdata")); }, true},
        {"nothing new", [](LogWindow&) {}, true},
        {"characters the view maps (no-break space, line separator, an emoji, a lone surrogate)",
         [&](LogWindow& w) {
             atEnd(w.memo, QStringLiteral("a\u00a0b\u2028c ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800) +
                               QStringLiteral(" 水\n"));
         },
         true},
        {"a line edited above", [](LogWindow& w) { QTextCursor(w.memo.document()).insertText(QStringLiteral("改")); },
         false},
        {"more lines after that", [](LogWindow& w) { w.log.add(QStringLiteral(" --- 结果：ok")); }, true},
        {"typed at the end without a line end", [&](LogWindow& w) { atEnd(w.memo, QStringLiteral("typed")); }, true},
        {"a line after the typed text", [](LogWindow& w) { w.log.add(QStringLiteral(" 下一行")); }, false},
        // tevrok-upload, refused while the window runs, appends its line: the window takes it
        // in after its saved part and appends its own after it.
        {"lines another program appended",
         [](LogWindow& w) {
             QFile file(dayFile);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("appended by another program\r\n");
             file.close();
             w.log.add(QStringLiteral(" 再一行"));
         },
         true},
        {"nothing new after them", [](LogWindow&) {}, true},
    };
    for (const QByteArray& charset : {QByteArray("GBK"), QByteArray("UTF-8")}) {
        SCOPED_TRACE(charset.toStdString());
        QFile::remove(dayFile);
        LogWindow window(charset);
        window.log.load();
        window.log.add(QStringLiteral(" 程序启动"));
        window.log.save();
        const tevrok::LogFile whole(folder.filePath(QStringLiteral("whole")), charset);
        QDir().mkpath(folder.filePath(QStringLiteral("whole")));
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            const ino_t before = inodeOf(dayFile);
            step.change(window);
            window.log.autoSave();
            whole.write(QStringLiteral("day.log"), window.memo.toPlainText());
            EXPECT_EQ(contentOf(dayFile), contentOf(folder.filePath(QStringLiteral("whole/day.log"))));
            // Windows gives no inode numbers (0): there only the bytes are compared.
            if (before != 0) {
                EXPECT_EQ(inodeOf(dayFile) == before, step.appended);
            }
        }
        const QByteArray bytes = contentOf(dayFile);
        EXPECT_EQ(bytes.count("appended by another program\r\n"), 1);
        // In the view (whose whole write the file is, above) between the saved part and the line after it.
        const QStringList lines = window.log.lines();
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("appended by another program"));
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" 再一行"))) << lines.last().toStdString();
    }
}
