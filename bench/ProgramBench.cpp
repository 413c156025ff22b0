// Figures of the running program, measured from outside as the whole-program tests do (its
// own process on an X server of its own, the processor time of /proc/PID/stat, the arrival
// times at a platform on 127.0.0.1): the processor share of the resting window for every
// upload-list size from 0 to 30 rows, and what the automatic upload takes per row beyond its
// 1000 ms pause, in the window and in tevrok-upload (there with an empty and a 10 MB day's log),
// and the processor time per report of the window's automatic upload of 10,000 rows at the
// shortest pause between reports beside tevrok-upload's of the same rows at the same time.
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "RestingPrograms.h"
#include "XvfbServer.h"
#include "fixtures/RecordingPlatform.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace tevrok::testing;

constexpr int largestList = 30;

const XvfbServer* display()
{
    static const std::unique_ptr<XvfbServer> server =
        XvfbServer::installed() ? std::make_unique<XvfbServer>() : nullptr;
    return server && !server->display().isEmpty() ? server.get() : nullptr;
}

// All sizes are measured side by side once, over the 6th to the 16th second of each program;
// each size's benchmark reports its own.
const std::vector<RestingPrograms::Share>& restingShares()
{
    static const std::vector<RestingPrograms::Share> shares = [] {
        RestingPrograms programs(*display(), largestList);
        return programs.measure(6s, 16s);
    }();
    return shares;
}

void RestingWindow(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("no X server: Xvfb is not installed or does not start");
        return;
    }
    const auto& share = restingShares()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state)
        state.SetIterationTime(share.seconds);
    if (share.processorSeconds < 0) {
        state.SkipWithError("the program ended");
        return;
    }
    state.counters["cpu_share_%"] = 100 * share.share();
    state.counters["cpu_ms"] = 1000 * share.processorSeconds;
}
BENCHMARK(RestingWindow)
    ->ArgName("rows")
    ->DenseRange(0, largestList)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The upload of N rows set a few seconds ahead. From the first report's arrival to the last
// one's, the program runs N - 1 rows of the upload: the answer's log line and send-log row,
// the 1000 ms pause, the next row's report and its post.
void AutomaticUpload(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("no X server: Xvfb is not installed or does not start");
        return;
    }
    const auto rows = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        ProgramInstallation installation;
        RecordingPlatform platform;
        installation.addAutomaticCustomers(static_cast<int>(rows), QDateTime::currentDateTime().addSecs(-3600));
        installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
        installation.writeConfiguration(QTime::currentTime().addSecs(6));
        ProgramProcess program(installation, *display());
        if (!platform.waitForRequests(1, 60s, 1ms)) {
            state.SkipWithError("no report arrived");
            return;
        }
        const double firstProcessor = program.processorSeconds();
        if (!platform.waitForRequests(rows, 60s + rows * 2s, 1ms)) {
            state.SkipWithError("not every report arrived");
            return;
        }
        const double lastProcessor = program.processorSeconds();
        const auto requests = platform.requests();
        const double span = std::chrono::duration<double>(requests[rows - 1].received - requests[0].received).count();
        const auto intervals = static_cast<double>(rows - 1);
        state.SetIterationTime(span);
        state.counters["wall_overhead_ms_per_row"] = 1000 * (span / intervals - 1.0);
        state.counters["cpu_ms_per_row"] = 1000 * (lastProcessor - firstProcessor) / intervals;
    }
}
BENCHMARK(AutomaticUpload)
    ->ArgName("rows")
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// tevrok-upload's cost per report beyond its 1000 ms pause, with an empty day's log and, in the
// same run, with a 10 MB one (the log's lines are appended, so the two should be the same):
// from the first report's arrival at the platform to the last one's, wall time beyond the
// pauses and processor time per report.
struct CommandCost {
    double wallOverheadMs = -1;
    double cpuMs = -1;
};

// The time the process has run on a processor, to the nanosecond (schedstat), which the
// 10 ms ticks of /proc/PID/stat are too coarse for at a few milliseconds per report.
double processorSecondsOf(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
}

CommandCost uploadCommandCost(std::size_t rows, qsizetype dayLogBytes)
{
    ProgramInstallation installation;
    RecordingPlatform platform;
    installation.addAutomaticCustomers(int(rows), QDateTime::currentDateTime().addSecs(-3600));
    installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
    installation.writeConfiguration();
    if (dayLogBytes > 0) {
        QDir().mkpath(installation.filePath(QStringLiteral("log")));
        QFile log(installation.filePath(QStringLiteral("log/") +
                                        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                        QStringLiteral("_qarvo.log")));
        if (!log.open(QIODevice::WriteOnly))
            return {};
        const QByteArray line =
            QStringLiteral("2026-12-20 08:00:00.000  --- 数据：{\"sbbh\":\"SB00012345\",\"ds\":1234,"
                           "\"yhmc\":\"张三\",\"dz\":\"幸福路12号\"}\r\n")
                .toUtf8();
        for (qsizetype written = 0; written < dayLogBytes; written += line.size())
            log.write(line);
        // On the disk before the run, as an earlier day's run leaves it: otherwise the run's
        // first flush of the file would write these 10 MB too.
        log.flush();
        ::fsync(log.handle());
    }
    QProcess command;
    command.setWorkingDirectory(QDir::tempPath());
    command.start(installation.executable(QStringLiteral("tevrok-upload")), {});
    if (!command.waitForStarted() || !platform.waitForRequests(1, 60s, 1ms))
        return {};
    const double firstProcessor = processorSecondsOf(command.processId());
    if (!platform.waitForRequests(rows, 60s + rows * 2s, 1ms))
        return {};
    const double lastProcessor = processorSecondsOf(command.processId());
    command.waitForFinished(60000);
    const auto requests = platform.requests();
    const double span = std::chrono::duration<double>(requests[rows - 1].received - requests[0].received).count();
    const auto intervals = double(rows - 1);
    return {1000 * (span / intervals - 1.0), 1000 * (lastProcessor - firstProcessor) / intervals};
}

void UploadCommandPerReport(benchmark::State& state)
{
    const auto rows = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // Interleaved, so that a change of the machine's load falls on both.
        const CommandCost full1 = uploadCommandCost(rows, 10 * 1024 * 1024);
        const CommandCost empty1 = uploadCommandCost(rows, 0);
        const CommandCost empty2 = uploadCommandCost(rows, 0);
        const CommandCost full2 = uploadCommandCost(rows, 10 * 1024 * 1024);
        const CommandCost empty{(empty1.wallOverheadMs + empty2.wallOverheadMs) / 2, (empty1.cpuMs + empty2.cpuMs) / 2};
        const CommandCost full{(full1.wallOverheadMs + full2.wallOverheadMs) / 2, (full1.cpuMs + full2.cpuMs) / 2};
        if (empty1.cpuMs < 0 || empty2.cpuMs < 0 || full1.cpuMs < 0 || full2.cpuMs < 0) {
            state.SkipWithError("not every report arrived");
            return;
        }
        state.SetIterationTime(full.wallOverheadMs / 1000);
        state.counters["wall_overhead_ms_per_row_10MB_log"] = full.wallOverheadMs;
        state.counters["anchor_wall_overhead_ms_per_row_empty_log"] = empty.wallOverheadMs;
        state.counters["cpu_ms_per_row_10MB_log"] = full.cpuMs;
        state.counters["anchor_cpu_ms_per_row_empty_log"] = empty.cpuMs;
    }
}
BENCHMARK(UploadCommandPerReport)
    ->ArgName("rows")
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The automatic upload of the same rows at the shortest pause between reports, in the window and
// in tevrok-upload, both at once (an installation and a platform each), so that a change of the
// machine's load falls on both: the processor time per report over the first, the middle and
// the last tenth of the reports, and over all of them (up to the last but one report: a command
// that has ended has no processor time to read). The window's figure includes what it
// does meanwhile besides the upload (its every-second schedule, the log's saves).
struct UploadProgram {
    explicit UploadProgram(std::size_t rows, std::optional<QTime> uploadTime)
    {
        installation.addAutomaticCustomers(int(rows), QDateTime::currentDateTime().addSecs(-3600));
        installation.setPlatform(platform.reportingAddress(), QStringLiteral("key-1"));
        installation.writeConfiguration(uploadTime, "sendinterval=100\r\n");
    }
    ProgramInstallation installation;
    RecordingPlatform platform;
    std::unique_ptr<ProgramProcess> process;
    // The reports counted so far at each mark, and the processor time then.
    std::vector<std::size_t> marks;
    std::vector<double> processor;
    std::size_t nextMark = 0;

    bool finished() const { return nextMark == marks.size(); }
    // Takes the processor time of every mark the reports have reached.
    void look()
    {
        const std::size_t arrived = platform.requestCount();
        while (!finished() && arrived >= marks[nextMark]) {
            processor[nextMark] = process->processorSeconds();
            ++nextMark;
        }
    }
    double cpuMsPerReport(std::size_t fromMark, std::size_t toMark) const
    {
        return 1000 * (processor[toMark] - processor[fromMark]) / double(marks[toMark] - marks[fromMark]);
    }
};

void WindowUploadBesideCommand(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("no X server: Xvfb is not installed or does not start");
        return;
    }
    const auto rows = static_cast<std::size_t>(state.range(0));
    const std::size_t tenth = rows / 10;
    const std::vector<std::size_t> marks{1, tenth, rows / 2 - tenth / 2, rows / 2 + tenth / 2, rows - tenth, rows - 1};
    for (auto _ : state) {
        UploadProgram window(rows, QTime::currentTime().addSecs(10));
        UploadProgram command(rows, std::nullopt);
        for (UploadProgram* program : {&window, &command}) {
            program->marks = marks;
            program->processor.assign(marks.size(), -1);
        }
        window.process = std::make_unique<ProgramProcess>(window.installation, *display());
        if (!window.platform.waitForRequests(1, 120s, 1ms)) {
            state.SkipWithError("the window's upload did not start");
            return;
        }
        command.process =
            std::make_unique<ProgramProcess>(command.installation, *display(), QStringLiteral("tevrok-upload"));
        const auto deadline = std::chrono::steady_clock::now() + 120s + rows * 1s;
        while (!window.finished() || !command.finished()) {
            if (std::chrono::steady_clock::now() > deadline) {
                state.SkipWithError("not every report arrived");
                return;
            }
            window.look();
            command.look();
            std::this_thread::sleep_for(1ms);
        }
        const auto wallMsPerReport = [&](const UploadProgram& program) {
            const auto requests = program.platform.requests();
            const std::size_t lastArrived = marks.back() - 1;
            return 1000 * std::chrono::duration<double>(requests[lastArrived].received - requests[0].received).count() /
                   double(lastArrived);
        };
        for (const UploadProgram* program : {&window, &command})
            for (const double seconds : program->processor)
                if (seconds < 0) {
                    state.SkipWithError("a program ended before its last report's processor time was taken");
                    return;
                }
        const std::size_t last = marks.size() - 1;
        state.SetIterationTime(wallMsPerReport(window) * double(rows) / 1000);
        state.counters["window_cpu_ms_per_report_first_tenth"] = window.cpuMsPerReport(0, 1);
        state.counters["window_cpu_ms_per_report_middle_tenth"] = window.cpuMsPerReport(2, 3);
        state.counters["window_cpu_ms_per_report_last_tenth"] = window.cpuMsPerReport(4, 5);
        state.counters["window_cpu_ms_per_report"] = window.cpuMsPerReport(0, last);
        state.counters["anchor_command_cpu_ms_per_report_first_tenth"] = command.cpuMsPerReport(0, 1);
        state.counters["anchor_command_cpu_ms_per_report_middle_tenth"] = command.cpuMsPerReport(2, 3);
        state.counters["anchor_command_cpu_ms_per_report_last_tenth"] = command.cpuMsPerReport(4, 5);
        state.counters["anchor_command_cpu_ms_per_report"] = command.cpuMsPerReport(0, last);
        state.counters["window_to_command"] = window.cpuMsPerReport(0, last) / command.cpuMsPerReport(0, last);
        state.counters["window_wall_ms_per_report"] = wallMsPerReport(window);
        state.counters["anchor_command_wall_ms_per_report"] = wallMsPerReport(command);
    }
}
BENCHMARK(WindowUploadBesideCommand)
    ->ArgName("rows")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
