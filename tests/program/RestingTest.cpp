// The main window at rest, with every upload-list size from empty to 30 rows:
// once start-up is over it should take next to no processor time. All sizes run
// side by side, one program each, on one X server.
#include "DayLog.h"
#include "ProgramTest.h"
#include "RestingPrograms.h"

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

constexpr int largestList = 30;
constexpr double largestShare = 0.02;

class ProgramAtRest : public ProgramTest {};

TEST_F(ProgramAtRest, TakesUnderTwoPercentOfACoreWhateverTheListSize)
{
    RestingPrograms programs(display(), largestList);
    // Window creation, the first selection, initialisation at 3 s and the first
    // save at 5 s are over by the 6th second.
    const auto shares = programs.measure(6s, 16s);

    for (int rows = 0; rows <= largestList; ++rows) {
        SCOPED_TRACE(::testing::Message() << rows << " rows");
        const auto& share = shares[rows];
        ASSERT_GE(share.processorSeconds, 0) << "the program ended: " << programs.program(rows).output().toStdString();
        EXPECT_LT(share.share(), largestShare)
            << "processor share " << share.share() * 100 << " % over " << share.seconds << " s";
        // The list was selected: the selection opened the connection.
        DayLog log(programs.installation(rows).folder());
        log.poll();
        EXPECT_EQ(log.linesWith(QStringLiteral(" 成功连接到数据源：")).size(), 1u) << log.dump().toStdString();
    }
}

} // namespace
} // namespace tevrok::testing
