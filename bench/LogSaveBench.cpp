// The activity log at the size of a busy day: about 100,000 lines, 10 MB. Measures saving the
// day's file (in UTF-8 and in GBK, the code page of the users' machines) whole beside cp and
// iconv of the same bytes, the window's save after lines were added, the lines one report of
// tevrok-upload appends to an empty and to a 10 MB day's file, adding lines to the view, and
// loading the file at window creation.
#include "log/ActivityLog.h"
#include "log/AppendingLog.h"
#include "log/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
    explicit DayLog(QByteArray charset) : log(&memo, &timer4, &timer5, QStringLiteral("log"), std::move(charset))
    {
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        memo.resize(800, 400);
        memo.show();
        timer4.setInterval(5000);
        timer5.setInterval(1000000);
        QObject::connect(&memo, &QPlainTextEdit::textChanged, [this] { log.changed(); });
        log.load();
        memo.setPlainText(dayLog());
    }
    ~DayLog() { QDir::setCurrent(previous_); }
    DayLog(const DayLog&) = delete;
    DayLog& operator=(const DayLog&) = delete;

    qint64 fileSize() const { return QFileInfo(log.filePath()).size(); }

    QPlainTextEdit memo;
    QTimer timer4;
    QTimer timer5;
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

// The anchors, on the same 10 MB in the same run: copying the file with cp, and converting it
// from UTF-8 to GBK with iconv; the median of five runs each, in milliseconds.
double medianMs(const QString& command)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.toLocal8Bit().constData()) != 0)
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

// A whole save of the day's file as the window makes it after an edit above (and at its first
// save of a run): the memo's text converted and written beside the file, flushed, renamed over
// it, the folder flushed. Printed beside it: cp of a file of the same size, and iconv of it.
void saveWholeDayLog(benchmark::State& state, const char* charset)
{
    QTemporaryDir folder;
    const tevrok::LogFile file(folder.filePath(QStringLiteral("log")), QByteArray(charset));
    file.makeFolder();
    std::uint64_t size = 0;
    for (auto _ : state)
        size = file.write(QStringLiteral("day.log"), dayLog());
    state.SetBytesProcessed(state.iterations() * std::int64_t(size));
    state.counters["file_MB"] = double(size) / (1024.0 * 1024.0);
    const QString utf8 = folder.filePath(QStringLiteral("utf8.log"));
    {
        QFile out(utf8);
        out.open(QIODevice::WriteOnly);
        out.write(dayLog().toUtf8().replace("\n", "\r\n"));
    }
    const QString saved = folder.filePath(QStringLiteral("log/day.log"));
    state.counters["anchor_cp_ms"] = medianMs(QStringLiteral("cp '%1' '%2.copy'").arg(saved, saved));
    state.counters["anchor_iconv_ms"] =
        medianMs(QStringLiteral("iconv -f UTF-8 -t GBK '%1' > '%2.gbk'").arg(utf8, utf8));
}
BENCHMARK_CAPTURE(saveWholeDayLog, gbk, "GBK")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(saveWholeDayLog, utf8, "UTF-8")->Unit(benchmark::kMillisecond);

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

void loadDayLog(benchmark::State& state)
{
    DayLog day{QByteArray("GBK")};
    day.log.save();
    for (auto _ : state)
        day.log.load();
    state.SetBytesProcessed(state.iterations() * day.fileSize());
}
BENCHMARK(loadDayLog)->Unit(benchmark::kMillisecond);

} // namespace
