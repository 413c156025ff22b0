// The program clock read as local date and time (the tests run in China's time, UTC+8): the day
// a date text and "today" start from changes at local midnight, not at UTC's.
#include "runtime/ProgramClock.h"

#include "fixtures/SettableClock.h"

#include <gtest/gtest.h>

namespace tevrok {
namespace {

using testing::SettableClock;

TEST(ProgramClock, ReadsTheClockAsLocalDateAndTimeToTheMillisecond)
{
    const QDateTime cases[] = {
        QDateTime(QDate(2023, 12, 19), QTime(0, 0, 0, 0)),      // local midnight: UTC's day before
        QDateTime(QDate(2023, 12, 19), QTime(7, 59, 59, 999)),  // the last moment of UTC's day before
        QDateTime(QDate(2023, 12, 19), QTime(8, 0, 0, 0)),      // UTC's midnight
        QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)), // the end of a year
        QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0, 0)),
        QDateTime(QDate(2024, 2, 29), QTime(12, 30, 15, 1)), // a leap day
    };
    SettableClock clock{cases[0]};
    for (const QDateTime& local : cases) {
        clock.set(local);
        const QDateTime now = ProgramClock::now();
        EXPECT_EQ(now.date(), local.date()) << local.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(now.time(), local.time()) << local.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(ProgramClock::today(), local.date()) << local.toString(Qt::ISODateWithMs).toStdString();
    }
}

} // namespace
} // namespace tevrok
