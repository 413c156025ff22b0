// The byte counts of the update's progress display.
#include "maintenance/FormatByteCount.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ByteCountCase {
    std::int32_t bytes;
    char decimalSeparator;
    const char* text;
};

class FormatByteCountTest : public ::testing::TestWithParam<ByteCountCase> {};

TEST_P(FormatByteCountTest, GivesTheProgressText)
{
    const ByteCountCase& c = GetParam();
    EXPECT_EQ(tevrok::FormatByteCount(c.bytes, QLatin1Char(c.decimalSeparator)).toStdString(), c.text)
        << c.bytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Counts, FormatByteCountTest,
                         ::testing::Values(ByteCountCase{0, '.', "0 KB"},
                                           ByteCountCase{512, '.', "0 KB"},  // 0.5 rounds to the even 0
                                           ByteCountCase{1536, '.', "2 KB"}, // 1.5 rounds to the even 2
                                           ByteCountCase{2560, '.', "2 KB"}, // 2.5 rounds to the even 2
                                           ByteCountCase{1024000, '.', "1000 KB"},
                                           ByteCountCase{1025024, '.', "0.98 MB"}, // 1001 KB already switches
                                           ByteCountCase{2457600, '.', "2.34 MB"},
                                           ByteCountCase{3145728, '.', "3.00 MB"},
                                           ByteCountCase{2457600, ',', "2,34 MB"}, // the user's decimal separator
                                           ByteCountCase{-1, '.', "0 KB"}, // the total when no length is announced
                                           ByteCountCase{INT32_MAX, '.', "2048.00 MB"}));

} // namespace
