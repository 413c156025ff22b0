#include "runtime/MessageDelay.h"

#include "platform/Clock.h"
#include "platform/TickArithmetic.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace tevrok {

bool MessageDelay::elapsed(std::uint32_t start, std::uint32_t now, int ms)
{
    return platform::tickWaitElapsed(start, now, ms);
}

void MessageDelay::wait(int ms)
{
    const platform::Clock& clock = platform::Clock::current();
    const std::uint32_t start = clock.tickCount();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A timer for the rest of the wait wakes the event loop at the deadline when no other
    // event comes first.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const std::uint32_t now = clock.tickCount();
        if (elapsed(start, now, ms))
            return;
        const auto remaining = static_cast<int>(static_cast<std::uint32_t>(ms) - (now - start));
        deadline.start(remaining);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace tevrok
