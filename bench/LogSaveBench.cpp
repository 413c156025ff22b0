// The activity log at the size of a busy day: about 100,000 lines, 10 MB. Measures saving the
// day's file (in UTF-8 and in GBK, the code page of the users' machines) whole beside cp and
// iconv of the same bytes, the window's save after lines were added, the lines one report of
// tevrok-upload appends to an empty and to a 10 MB day's file, adding lines to the view, and
// loading the file at window creation (and the view's taking in of its lines after that).
#include "log/ActivityLog.h"
#include "log/AppendingLog.h"
#include "log/LogFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

using tevrok::ActivityLog;

namespace {

constexpr qsizetype dayLogBytes = 10 * 1024 * 1024;

// Lines of the usual shape: a timestamp and a reading report's JSON document.
QString dayLogText()
{
    QString text;
    qsizetype bytes = 0;
    QDateTime at(QDate(2023, 12, 19), QTime(8, 5, 3, 42));
    for (int i = 0; bytes < dayLogBytes; ++i) {
        const QString line =
            ActivityLog::timestamp(at) +
            QStringLiteral("  --- 数据：{\"sbbh\":\"SB%1\",\"ds\":%2,\"yhmc\":\"张三\",\"dz\":\"幸福路%3号\"}")
                .arg(i, 8, 10, QLatin1Char('0'))
                .arg(1000 + i % 9000)
                .arg(i % 200);
        text += line;
        text += u'\n';
        bytes += line.toUtf8().size() + 2;
        at = at.addMSecs(350);
    }
    return text;
}

const QString& dayLog()
{
    static const QString text = dayLogText();
    return text;
}

// The window's log view and timers with a full day's log in the memo, in a temporary folder.
class DayLog {
public:
    explicit DayLog(QByteArray charset)
        : log(&memo, &autoSaveTimer, &idleCloseTimer, QStringLiteral("log"), std::move(charset))
    {
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        memo.resize(800, 400);
        memo.show();
        autoSaveTimer.setInterval(5000);
        idleCloseTimer.setInterval(1000000);
        QObject::connect(&memo, &QPlainTextEdit::textChanged, [this] { log.changed(); });
        log.load();
        memo.setPlainText(dayLog());
    }
    ~DayLog() { QDir::setCurrent(previous_); }
    DayLog(const DayLog&) = delete;
    DayLog& operator=(const DayLog&) = delete;

    qint64 fileSize() const { return QFileInfo(log.filePath()).size(); }

    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log;

private:
    QTemporaryDir folder_;
    QString previous_;
};

// The window's periodic save of a 10 MB day after a report's line was added: the first save
// writes the file whole, every later one appends the new line.
void saveDayLog(benchmark::State& state, const char* charset)
{
    DayLog day{QByteArray(charset)};
    day.log.save();
    for (auto _ : state) {
        day.log.add(QStringLiteral("  --- 数据：{\"sbbh\":\"SB00012345\",\"ds\":1234,\"yhmc\":\"张三\"}"));
        day.log.save();
    }
    state.SetBytesProcessed(state.iterations() * day.fileSize());
    state.counters["lines"] = static_cast<double>(day.log.lines().size());
    state.counters["file_MB"] = static_cast<double>(day.fileSize()) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(saveDayLog, system_code_page, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(saveDayLog, gbk, "GBK")->Unit(benchmark::kMicrosecond);

// The anchors, taken in the same process as the save and interleaved with it run by run, so
// that neither pays a start of a program the other does not: cp's own work (a new file, the
// bytes copied by the kernel with copy_file_range as GNU cp copies them, closed), the same
// followed by fsync of the copy (the save flushes its file, then its folder), and, for the code
// page, iconv(3) converting the UTF-8 bytes to GBK into a new file. Times in milliseconds.
double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0)
            throw std::runtime_error("write failed");
        bytes += written;
        size -= std::size_t(written);
    }
}

double copyMs(const QString& from, const QString& to, bool sync)
{
    QFile::remove(to);
    const auto start = std::chrono::steady_clock::now();
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        throw std::runtime_error("cannot open the anchor's files");
    while (true) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied < 0)
            throw std::runtime_error("copy_file_range failed");
        if (copied == 0)
            break;
    }
    if (sync && ::fsync(out) != 0)
        throw std::runtime_error("fsync failed");
    ::close(out);
    ::close(in);
    return elapsedMs(start);
}

double iconvMs(const QString& from, const QString& to)
{
    QFile::remove(to);
    const auto start = std::chrono::steady_clock::now();
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the anchor's file");
    QByteArray input = source.readAll();
    const iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == iconv_t(-1))
        throw std::runtime_error("no GBK in iconv");
    std::vector<char> output(std::size_t(input.size()) * 2 + 16);
    char* inBytes = input.data();
    std::size_t inLeft = std::size_t(input.size());
    char* outBytes = output.data();
    std::size_t outLeft = output.size();
    if (iconv(converter, &inBytes, &inLeft, &outBytes, &outLeft) == std::size_t(-1))
        throw std::runtime_error("iconv failed");
    iconv_close(converter);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot write the anchor's file");
    writeAll(out, output.data(), output.size() - outLeft);
    ::close(out);
    return elapsedMs(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A whole save of the day's file as the window makes it after an edit above (and at its first
// save of a run): the memo's text converted and written beside the file, flushed, renamed over
// it, the folder flushed. After each save, the anchors on a file of the same size.
void saveWholeDayLog(benchmark::State& state, const char* charset)
{
    QTemporaryDir folder;
    const tevrok::LogFile file(folder.filePath(QStringLiteral("log")), QByteArray(charset));
    file.makeFolder();
    const bool codePage = QByteArray(charset) == "GBK";
    const QString utf8 = folder.filePath(QStringLiteral("utf8.log"));
    {
        QFile out(utf8);
        out.open(QIODevice::WriteOnly);
        out.write(dayLog().toUtf8().replace("\n", "\r\n"));
    }
    const QString saved = folder.filePath(QStringLiteral("log/day.log"));
    const QString copy = saved + QStringLiteral(".copy");
    std::vector<double> saves;
    std::vector<double> cp;
    std::vector<double> cpSync;
    std::vector<double> converted;
    std::uint64_t size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size = file.write(QStringLiteral("day.log"), dayLog());
        const double ms = elapsedMs(start);
        state.SetIterationTime(ms / 1000);
        saves.push_back(ms);
        cp.push_back(copyMs(saved, copy, false));
        cpSync.push_back(copyMs(saved, copy, true));
        if (codePage)
            converted.push_back(iconvMs(utf8, utf8 + QStringLiteral(".gbk")));
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
    state.counters["file_MB"] = double(size) / (1024.0 * 1024.0);
    state.counters["save_median_ms"] = median(saves);
    state.counters["anchor_cp_ms"] = median(cp);
    state.counters["anchor_cp_sync_ms"] = median(cpSync);
    state.counters["x_cp"] = median(saves) / median(cp);
    state.counters["x_cp_sync"] = median(saves) / median(cpSync);
    if (codePage) {
        state.counters["anchor_iconv_ms"] = median(converted);
        state.counters["x_iconv"] = median(saves) / median(converted);
    }
}
BENCHMARK_CAPTURE(saveWholeDayLog, gbk, "GBK")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(saveWholeDayLog, utf8, "UTF-8")->UseManualTime()->Unit(benchmark::kMillisecond);

// What one report adds to the day's file in tevrok-upload: three lines appended with one
// flushed write, with an empty day's file and with a 10 MB one. The two should be the same.
void appendReportLines(benchmark::State& state)
{
    QTemporaryDir folder;
    const tevrok::LogFile file(folder.filePath(QStringLiteral("log")), QByteArray("GBK"));
    file.makeFolder();
    if (state.range(0) != 0)
        file.write(tevrok::LogFile::fileNameFor(QDate::currentDate()), dayLog());
    tevrok::AppendingLog log(file);
    for (auto _ : state) {
        log.add(QStringLiteral(" --- 数据：{\"sbbh\":\"SB00012345\",\"ds\":1234,\"yhmc\":\"张三\"}"));
        log.add(QStringLiteral(" --- 结果：{\"code\":200,\"msg\":\"上报成功\"}"));
        log.add(QStringLiteral(" 0012001 已送达"));
        log.save();
    }
    state.counters["day_log_MB"] = double(state.range(0) ? dayLogBytes : 0) / (1024.0 * 1024.0);
}
BENCHMARK(appendReportLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void addToDayLog(benchmark::State& state)
{
    DayLog day{QByteArray()};
    for (auto _ : state)
        day.log.add(QStringLiteral("  --- 数据：{\"sbbh\":\"SB00012345\",\"ds\":1234,\"yhmc\":\"张三\"}"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(addToDayLog)->Unit(benchmark::kMicrosecond);

// Loading the day's file at window creation: what holds the window back from showing (the
// file read and decoded), and the view's taking in of its lines after that, a piece at a time
// while the window runs.
void loadDayLog(benchmark::State& state)
{
    DayLog day{QByteArray("GBK")};
    day.log.save();
    std::vector<double> takingIn;
    for (auto _ : state) {
        day.log.load();
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        while (day.log.takingInDaysFile())
            QCoreApplication::processEvents();
        takingIn.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.ResumeTiming();
    }
    std::sort(takingIn.begin(), takingIn.end());
    state.SetBytesProcessed(state.iterations() * day.fileSize());
    state.counters["view_takes_in_ms"] = takingIn[takingIn.size() / 2];
}
BENCHMARK(loadDayLog)->Unit(benchmark::kMillisecond);

} // namespace
