#include "platform/Clock.h"
#include "platform/TickArithmetic.h"
#include "platform/windows/TestRunner.h"

#include <windows.h>

#include <cstdint>

using tevrok::platform::Clock;
using tevrok::platform::systemTickCount;
using tevrok::platform::tickWaitElapsed;

WIN_TEST(TickCountIsTheLow32BitsOfTheSystemCounter)
{
    const ULONGLONG before = GetTickCount64();
    const std::uint32_t tick = systemTickCount();
    const std::uint32_t clockTick = Clock::current().tickCount();
    const ULONGLONG after = GetTickCount64();
    // The 64-bit counter cut to 32 bits is what GetTickCount returns; allow for the time the
    // calls take.
    CHECK(static_cast<std::uint32_t>(tick - static_cast<std::uint32_t>(before)) <=
          static_cast<std::uint32_t>(after - before));
    CHECK(static_cast<std::uint32_t>(clockTick - tick) <= static_cast<std::uint32_t>(after - before));
}

WIN_TEST(DelayArithmeticRunsFullLengthAcross2To31AndTheWrap)
{
    struct Case {
        std::uint32_t start;
        std::uint32_t now;
        int ms;
        bool elapsed;
    };
    static constexpr Case cases[] = {
        {0x7FFFFF00u, 0x7FFFFFFFu, 300, false}, // just below 2^31
        {0x7FFFFF00u, 0x80000010u, 272, true},  // across 2^31: 0x110 ms have passed
        {0x7FFFFF00u, 0x80000010u, 273, false},       {0xFFFFFF00u, 0xFFFFFFFFu, 300, false}, // just below the wrap
        {0xFFFFFF00u, 0x00000010u, 272, true},                                                // across the wrap to 0
        {0xFFFFFF00u, 0x00000010u, 273, false},       {0xFFFFFFFFu, 0x00000000u, 1, true},
        {0x00001000u, 0x00001000u, 0, true}, // a wait of 0 ms is over at once
        {0x00001000u, 0x00001000u, -5, true},         {0x00001000u, 0x00001000u, 1, false},
        {0x00000000u, 0x7FFFFFFFu, 0x7FFFFFFF, true},
    };
    for (const Case& c : cases) {
        if (tickWaitElapsed(c.start, c.now, c.ms) != c.elapsed)
            tevrok::wintest::TestRunner::instance().fail(__FILE__, __LINE__,
                                                         "start " + std::to_string(c.start) + ", now " +
                                                             std::to_string(c.now) + ", ms " + std::to_string(c.ms));
    }
}

WIN_TEST(WaitOnTheRealCounterLastsItsLength)
{
    const ULONGLONG began = GetTickCount64();
    const std::uint32_t start = systemTickCount();
    while (!tickWaitElapsed(start, systemTickCount(), 60))
        Sleep(1);
    CHECK(GetTickCount64() - began >= 60);
}
