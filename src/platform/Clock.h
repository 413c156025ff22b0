#pragma once

#include <cstdint>

namespace tevrok::platform {

// The program's source of time: the wall clock and the 32-bit millisecond tick counter.
// Every reading of "now" goes through Clock::current(), so tests can install a clock they
// set and advance themselves.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since 1970-01-01T00:00:00Z; callers turn it into local time.
    virtual std::int64_t nowMsecsSinceEpoch() const;
    // Milliseconds since the system started, wrapping every 2^32 ms like the Win32 counter.
    virtual std::uint32_t tickCount() const;

    static Clock& current();
    // Installs a clock for the whole process; nullptr restores the system clock.
    static void setCurrent(Clock* clock);
};

// The operating system's millisecond tick counter.
std::uint32_t systemTickCount();

} // namespace tevrok::platform
