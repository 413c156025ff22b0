#pragma once

#include <cstdint>

namespace tevrok::platform {

// Whether a wait of ms milliseconds that began at the tick reading start is over at the
// reading now. The 32-bit tick counter wraps about every 49.7 days; the difference is taken
// modulo 2^32, so a wait across 2^31 or across the wrap to 0 lasts its full length.
// A wait of zero or fewer milliseconds is over at once.
constexpr bool tickWaitElapsed(std::uint32_t start, std::uint32_t now, int ms)
{
    return ms <= 0 || static_cast<std::uint32_t>(now - start) >= static_cast<std::uint32_t>(ms);
}

} // namespace tevrok::platform
