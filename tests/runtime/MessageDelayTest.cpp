// The pause that keeps the window's events running: what it handles while it waits, how long
// it lasts on the program's tick counter, also where the 32-bit counter wraps.
#include "runtime/MessageDelay.h"

#include "fixtures/SettableClock.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>

namespace tevrok {
namespace {

using testing::SettableClock;

TEST(MessageDelay, TimersAndQueuedCallsRunDuringTheWaitAndItLastsItsLength)
{
    bool timerFired = false;
    bool queuedCallRan = false;
    QTimer::singleShot(20, [&] { timerFired = true; });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { queuedCallRan = true; }, Qt::QueuedConnection);

    const platform::Clock& clock = platform::Clock::current();
    const std::uint32_t start = clock.tickCount();
    MessageDelay::wait(150);

    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(queuedCallRan);
    // Measured on the counter the wait is defined on; another clock of the system may run on
    // a finer grain than the tick counter.
    EXPECT_GE(clock.tickCount() - start, 150u);
}

// A timer that fires later than the wait ends is left for the event loop: the wait returns at
// its deadline instead of waiting for the next event.
TEST(MessageDelay, AZeroOrNegativeWaitHandlesWhatIsPendingAndReturnsAtOnce)
{
    for (const int ms : {0, -5}) {
        bool queuedCallRan = false;
        bool lateTimerFired = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { queuedCallRan = true; }, Qt::QueuedConnection);
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, [&] { lateTimerFired = true; });
        late.start(1000);

        MessageDelay::wait(ms);

        EXPECT_TRUE(queuedCallRan) << ms;
        EXPECT_FALSE(lateTimerFired) << ms;
    }
}

// A wait that starts just before 2^31 or before the counter's wrap to 0 runs its full length,
// neither ending at once nor waiting for the counter to come round again. Should it hang, the
// counter is moved past its end after five seconds, so that the case fails instead.
TEST(MessageDelay, AWaitAcrossTheCountersHalfAndWrapLastsItsFullLength)
{
    SettableClock clock{QDateTime(QDate(2024, 3, 5), QTime(8, 0))};
    constexpr int waitMs = 80;
    for (const std::uint32_t start : {0x7FFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        clock.setTick(start);
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] { clock.setTick(start + 2 * waitMs); });
        rescue.start(5000);

        QElapsedTimer elapsed;
        elapsed.start();
        MessageDelay::wait(waitMs);

        EXPECT_GE(static_cast<std::uint32_t>(clock.tickCount() - start), static_cast<std::uint32_t>(waitMs))
            << std::hex << start;
        EXPECT_LT(elapsed.elapsed(), 5000) << std::hex << start;
    }
}

} // namespace
} // namespace tevrok
