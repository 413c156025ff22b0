// Figures of the running program, measured from outside as the whole-program tests do (its
// own process on an X server of its own, the processor time of /proc/PID/stat, the arrival
// times at a platform on 127.0.0.1): the processor share of the resting window for every
// upload-list size from 0 to 30 rows, and what the automatic upload takes per row beyond its
// 1000 ms pause.
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "fixtures/RecordingPlatform.h"
#include "RestingPrograms.h"
#include "XvfbServer.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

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

} // namespace
