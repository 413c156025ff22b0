#pragma once

#include <cstdint>

namespace tevrok {

// Waits on the window's thread while the window keeps handling its events (timers, clicks,
// painting), as the program's retry pauses and pacing need.
class MessageDelay {
public:
    // Handles pending events at least once, also for ms <= 0, then until ms milliseconds of the
    // tick counter have passed. It sleeps in the event loop between events instead of spinning.
    static void wait(int ms);

    // Whether ms milliseconds lie between two readings of the 32-bit tick counter. The
    // difference is taken with wrap-around, so a wait that spans 2^31 or the wrap to 0 runs
    // its full length.
    static bool elapsed(std::uint32_t start, std::uint32_t now, int ms);
};

} // namespace tevrok
