#include "platform/Clock.h"

#include <chrono>

namespace tevrok::platform {

namespace {
Clock systemClock;
Clock* installed = nullptr;
} // namespace

std::int64_t Clock::nowMsecsSinceEpoch() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint32_t Clock::tickCount() const
{
    return systemTickCount();
}

Clock& Clock::current()
{
    return installed ? *installed : systemClock;
}

void Clock::setCurrent(Clock* clock)
{
    installed = clock;
}

} // namespace tevrok::platform
