// What the result panel and the close question say of a send sequence: its progress, its
// outcome with the counts and the time, and when that outcome calls for the operator.
#include "reporting/SendProgress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tevrok {
namespace {

SendOperation::Outcome ended(bool answered, int status = 200)
{
    SendOperation::Outcome outcome;
    outcome.attempted = outcome.posted = outcome.recorded = true;
    outcome.answered = answered;
    outcome.status = answered ? status : 0;
    outcome.refused = answered && status >= 300;
    return outcome;
}

TEST(SendProgress, SaysHowFarItHasComeAndWhatQuittingWouldStop)
{
    SendProgress upload(SendProgress::Sequence::AutomaticUpload, 216);
    EXPECT_EQ(upload.progressText(), QStringLiteral("自动上传：0/216"));
    for (int i = 0; i < 51; ++i)
        upload.add(ended(true));
    // A run of the send operation that did nothing is no report.
    upload.add(SendOperation::Outcome{});
    EXPECT_EQ(upload.progressText(), QStringLiteral("自动上传：51/216"));
    EXPECT_EQ(upload.closingNote(), QStringLiteral("自动上传正在进行，已发送 51/216 条；退出将停止上传。"));

    upload.setPaused(QStringLiteral("08:41:05"));
    EXPECT_EQ(upload.progressText(), QStringLiteral("自动上传：51/216，平台没有回答，暂停至 08:41:05"));
    EXPECT_EQ(upload.closingNote(),
              QStringLiteral("自动上传因平台没有回答而暂停，已发送 51/216 条，将于 08:41:05 继续；退出将停止上传。"));
    upload.setPaused({});
    EXPECT_EQ(upload.progressText(), QStringLiteral("自动上传：51/216"));

    SendProgress continuous(SendProgress::Sequence::Continuous, 10);
    continuous.add(ended(true));
    EXPECT_EQ(continuous.progressText(), QStringLiteral("连续发送：1/10"));
    EXPECT_EQ(continuous.closingNote(), QStringLiteral("连续发送正在进行，已发送 1/10 条；退出将停止发送。"));
}

TEST(SendProgress, OutcomeCountsEachEndingAndCallsForTheOperatorWhenSomethingDidNotGoThrough)
{
    struct Case {
        const char* name;
        SendProgress::Sequence sequence;
        int rows;
        std::vector<SendOperation::Outcome> sends;
        // Readings the upload sent again after they had no answer.
        std::vector<SendOperation::Outcome> again;
        const char* stopReason;
        bool byOperator;
        const char* text;
        bool attention;
    };
    using S = SendProgress::Sequence;
    const Case cases[] = {
        {"all delivered",
         S::AutomaticUpload,
         3,
         {ended(true), ended(true), ended(true)},
         {},
         "",
         false,
         "自动上传完成 08:31:05：已送达 3 条，未送达 0 条，被拒绝 0 条",
         false},
        {"nothing to send",
         S::AutomaticUpload,
         0,
         {},
         {},
         "",
         false,
         "自动上传完成 08:31:05：已送达 0 条，未送达 0 条，被拒绝 0 条",
         false},
        {"one refused",
         S::AutomaticUpload,
         2,
         {ended(true), ended(true, 401)},
         {},
         "",
         false,
         "自动上传完成 08:31:05：已送达 1 条，未送达 0 条，被拒绝 1 条",
         true},
        {"platform silent",
         S::AutomaticUpload,
         216,
         {ended(true), ended(false), ended(false), ended(false)},
         {},
         "平台没有回答",
         false,
         "自动上传中止 08:31:05（平台没有回答）：已送达 1 条，未送达 3 条，被拒绝 0 条，未发送 212 条",
         true},
        {"unrecordable after a delivered report",
         S::AutomaticUpload,
         5,
         {ended(true)},
         {},
         "发送无法记录",
         false,
         "自动上传中止 08:31:05（发送无法记录）：已送达 1 条，未送达 0 条，被拒绝 0 条，未发送 4 条",
         true},
        {"the unanswered delivered when sent again",
         S::AutomaticUpload,
         4,
         {ended(false), ended(false), ended(false), ended(true)},
         {ended(true), ended(true), ended(false)},
         "",
         false,
         "自动上传完成 08:31:05：已送达 3 条，未送达 1 条，被拒绝 0 条",
         true},
        {"continuous to the end",
         S::Continuous,
         2,
         {ended(true), ended(false)},
         {},
         "",
         false,
         "连续发送完成 08:31:05：已送达 1 条，未送达 1 条，被拒绝 0 条",
         true},
        {"continuous stopped by the operator",
         S::Continuous,
         10,
         {ended(true), ended(true)},
         {},
         "操作员停止",
         true,
         "连续发送中止 08:31:05（操作员停止）：已送达 2 条，未送达 0 条，被拒绝 0 条，未发送 8 条",
         false},
    };
    for (const Case& c : cases) {
        SendProgress progress(c.sequence, c.rows);
        for (const SendOperation::Outcome& outcome : c.sends)
            progress.add(outcome);
        for (const SendOperation::Outcome& outcome : c.again)
            progress.addAgain(outcome);
        if (*c.stopReason)
            progress.stop(QString::fromUtf8(c.stopReason), c.byOperator);
        EXPECT_EQ(progress.outcomeText(QStringLiteral("08:31:05")), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(progress.needsAttention(), c.attention) << c.name;
    }
}

} // namespace
} // namespace tevrok
