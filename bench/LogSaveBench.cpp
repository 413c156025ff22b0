// The activity log at the size of a busy day: about 100,000 lines, 10 MB. Measures saving the
// day's file (in UTF-8 and in GBK, the code page of the users' machines), adding lines at the
// end of such a log, and loading it at window creation.
#include "log/ActivityLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <utility>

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

void saveDayLog(benchmark::State& state, const char* charset)
{
    DayLog day{QByteArray(charset)};
    for (auto _ : state)
        day.log.save();
    state.SetBytesProcessed(state.iterations() * day.fileSize());
    state.counters["lines"] = static_cast<double>(day.log.lines().size());
    state.counters["file_MB"] = static_cast<double>(day.fileSize()) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(saveDayLog, system_code_page, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(saveDayLog, gbk, "GBK")->Unit(benchmark::kMillisecond);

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
