// What a wait between rows costs: MessageDelay::wait sleeps in the event loop, so a second's wait
// should take almost no processor time while the window's timers keep firing.
#include "runtime/MessageDelay.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

void WaitBetweenRows(benchmark::State& state)
{
    // A timer like the window's one-second schedule tick, but faster, to show how promptly
    // events are handled during the wait.
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(50);
    sinceTick.start();
    std::clock_t cpu = 0;
    for (auto _ : state) {
        const std::clock_t before = std::clock();
        tevrok::MessageDelay::wait(static_cast<int>(state.range(0)));
        cpu += std::clock() - before;
    }
    state.counters["cpu_ms_per_wait"] =
        1000.0 * static_cast<double>(cpu) / CLOCKS_PER_SEC / static_cast<double>(state.iterations());
    state.counters["longest_gap_ms"] = static_cast<double>(longestGap);
}
BENCHMARK(WaitBetweenRows)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
