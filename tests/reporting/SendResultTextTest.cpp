// What the status bar says after a send: delivered, not delivered or refused, with the
// platform's "msg" beside it, and the counts of a run's sends.
#include "reporting/SendResultText.h"

#include <gtest/gtest.h>

namespace tevrok {
namespace {

SendOperation::Outcome answered(int status, const QString& answer)
{
    SendOperation::Outcome outcome;
    outcome.attempted = outcome.posted = outcome.answered = outcome.recorded = true;
    outcome.status = status;
    outcome.refused = status >= 300;
    outcome.answer = answer;
    return outcome;
}

SendOperation::Outcome unanswered()
{
    SendOperation::Outcome outcome;
    outcome.attempted = outcome.posted = outcome.recorded = true;
    return outcome;
}

SendOperation::Outcome failedBeforePost(const QString& error)
{
    SendOperation::Outcome outcome;
    outcome.attempted = true;
    outcome.error = error;
    return outcome;
}

TEST(SendResultText, PlatformMessageIsTheMsgOfAJsonObjectOnly)
{
    const struct {
        const char* answer;
        const char* message;
    } cases[] = {
        {R"({"code":401,"msg":"apikey无效"})", "apikey无效"},
        {R"({"code":0,"msg":"成功","data":null})", "成功"},
        {R"({"msg":42})", "42"},
        {R"({"code":0})", ""},
        {R"({"msg":null})", ""},
        {R"(["msg"])", ""},
        {"<html>502 Bad Gateway</html>", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendResultText::platformMessage(QString::fromUtf8(c.answer)), QString::fromUtf8(c.message))
            << c.answer;
}

TEST(SendResultText, SingleSendSaysHowItEndedAndWhenThatCallsForTheOperator)
{
    const struct {
        const char* name;
        SendOperation::Outcome outcome;
        const char* text;
        bool attention;
    } cases[] = {
        {"delivered", answered(200, QStringLiteral(R"({"code":0,"msg":"成功"})")), "单次发送：已送达 —— 平台：成功",
         false},
        {"delivered without JSON", answered(200, QStringLiteral("ok")), "单次发送：已送达", false},
        {"refused", answered(401, QStringLiteral(R"({"code":401,"msg":"apikey无效"})")),
         "单次发送：平台拒绝（HTTP 401） —— 平台：apikey无效", true},
        {"redirect not followed", answered(302, QString()), "单次发送：平台拒绝（HTTP 302）", true},
        {"no answer", unanswered(), "单次发送：未送达，平台没有应答", true},
        {"error before the post", failedBeforePost(QStringLiteral("字段 zs 不存在")),
         "单次发送：未送达，出错：字段 zs 不存在", true},
        {"nothing to send", SendOperation::Outcome{}, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SendResultText::single(c.outcome), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(SendResultText::needsAttention(c.outcome), c.attention) << c.name;
    }

    SendOperation::Outcome unrecorded = answered(200, QStringLiteral(R"({"msg":"成功"})"));
    unrecorded.recorded = false;
    unrecorded.kept = true;
    unrecorded.error = QStringLiteral("database is locked");
    EXPECT_EQ(SendResultText::single(unrecorded),
              QStringLiteral("单次发送：已送达，但发送记录出错：database is locked —— 平台：成功"));
    EXPECT_TRUE(SendResultText::needsAttention(unrecorded));
}

TEST(SendResultText, TallyCountsEachEndingAndSkipsWhatWasNotAttempted)
{
    SendResultText::Tally tally;
    for (const SendOperation::Outcome& outcome :
         {answered(200, {}), answered(200, {}), answered(200, {}), answered(500, {}), unanswered(),
          failedBeforePost(QStringLiteral("x")), SendOperation::Outcome{}})
        tally.add(outcome);
    EXPECT_EQ(tally.delivered, 3);
    EXPECT_EQ(tally.notDelivered, 2);
    EXPECT_EQ(tally.refused, 1);
}

} // namespace
} // namespace tevrok
