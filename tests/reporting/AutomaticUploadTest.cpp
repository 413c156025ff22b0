// The automatic upload's run over a list of rows whose sends answer as a script says, on the
// settable clock: its pauses move the clock instead of waiting.
#include "reporting/AutomaticUpload.h"

#include "fixtures/SettableClock.h"
#include "log/LogSink.h"
#include "platform/Termination.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tevrok {
namespace {

using testing::SettableClock;

const QDateTime start(QDate(2024, 3, 5), QTime(8, 0, 11));

// The log's texts, without their timestamps.
class RecordedLog : public LogSink {
public:
    void add(const QString& text) override { lines.push_back(text); }
    QString folder() const override { return {}; }

    std::vector<QString> lines;
};

// The upload list and the program around the run. The k-th send of the run (from 0) gets the
// k-th outcome of the script: d delivered, r refused, s no answer, x not sent for its data,
// u recorded nowhere, t delivered while the program is asked to end. Sends past the script are
// delivered.
class ScriptedUpload : public AutomaticUpload::List, public AutomaticUpload::Front {
public:
    ScriptedUpload(SettableClock& clock, int rows, QString script) : clock_(clock), rows_(rows), script_(script) {}

    void selectCandidates(QDate) override { listSelected = true; }
    void holdListCommands(bool hold) override { held = hold; }
    void selected(int rows) override { selectedRows = rows; }
    void sent(const SendOperation::Outcome&) override { events.push_back('s'); }
    void sentAgain(const SendOperation::Outcome&) override { events.push_back('a'); }
    void paused(int seconds) override
    {
        EXPECT_TRUE(held) << "the list's commands were let go for the pause";
        events.push_back('p');
        pauses.push_back(seconds);
    }
    void resumed() override
    {
        EXPECT_TRUE(held);
        events.push_back('r');
    }
    void ended(AutomaticUpload::End end) override { endedWith = end; }
    bool endRequested() const override { return ending; }

    int rowCount() const override
    {
        if (!listSelected)
            throw std::runtime_error("the list is not open");
        return rows_;
    }
    int currentRow() const override { return current_; }
    void moveTo(int index) override
    {
        ASSERT_GE(index, 0);
        ASSERT_LT(index, rows_);
        current_ = index;
    }
    SendOperation::Outcome send() override
    {
        EXPECT_TRUE(held) << "the list's commands were not held back during a send";
        const std::size_t k = sentRows.size();
        sentRows.push_back(current_);
        const char kind = k < std::size_t(script_.size()) ? script_.at(qsizetype(k)).toLatin1() : 'd';
        SendOperation::Outcome o;
        o.attempted = true;
        o.posted = kind != 'x' && kind != 'u';
        o.answered = kind == 'd' || kind == 'r' || kind == 't';
        o.refused = kind == 'r';
        o.recorded = o.answered;
        o.unrecordable = kind == 'u';
        if (kind == 't')
            platform::Termination::request();
        // An unanswered reading costs its four attempts and the retry pauses.
        clock_.advance(o.posted && !o.answered ? 2400 : 50);
        return o;
    }

    bool listSelected = false;
    int selectedRows = -1;
    bool held = false;
    bool ending = false;
    std::vector<int> sentRows;
    // What the run told: s a send, a a reading sent again, p a pause, r its end.
    std::string events;
    std::vector<int> pauses;
    std::optional<AutomaticUpload::End> endedWith;

private:
    SettableClock& clock_;
    int rows_;
    QString script_;
    int current_ = 0;
};

class AutomaticUploadTest : public ::testing::Test {
protected:
    ~AutomaticUploadTest() override { platform::Termination::reset(); }

    AutomaticUpload::End run(ScriptedUpload& upload, AutomaticUpload::Pacing pacing = {1000, 5})
    {
        const auto wait = [this](int ms) {
            waits.push_back(ms);
            clock.advance(ms);
            if (duringWait)
                duringWait();
        };
        return AutomaticUpload(upload, upload, log, wait, pacing).run();
    }

    SettableClock clock{start};
    RecordedLog log;
    std::vector<int> waits;
    std::function<void()> duringWait;
};

QString pauseLine(const char* after = "5 秒")
{
    return QStringLiteral(" --- 平台连续 3 次没有回答，") + QString::fromUtf8(after) + QStringLiteral("后继续自动上传");
}

const QString resumed = QStringLiteral(" --- 继续自动上传");

// Which rows go out in which order, what the run tells as it goes (s a send, a a reading sent
// again, p a pause, r its end), and the lines between the count and the last line.
TEST_F(AutomaticUploadTest, ARunPausesAfterThreeUnansweredReadingsAndGoesOnFromTheFirstNotAnswered)
{
    using End = AutomaticUpload::End;
    const struct {
        const char* name;
        int rows;
        const char* script;
        std::vector<int> sent;
        const char* events;
        std::vector<QString> lines; // between " 可上传记录：" and " 结束自动上传"
        End end;
    } cases[] = {
        {"every reading answered", 3, "drd", {0, 1, 2}, "sss", {}, End::Finished},
        {"three unanswered pause the run",
         5,
         "sss",
         {0, 1, 2, 0, 1, 2, 3, 4},
         "ssspraaass",
         {pauseLine(), resumed},
         End::Finished},
        {"the answered are not sent again",
         5,
         "dsss",
         {0, 1, 2, 3, 1, 2, 3, 4},
         "sssspraaas",
         {pauseLine(), resumed},
         End::Finished},
        {"a refusal is an answer", 6, "ssrssd", {0, 1, 2, 3, 4, 5, 0, 1, 3, 4}, "ssssssaaaa", {}, End::Finished},
        {"the unanswered are tried once more at the end", 4, "dsds", {0, 1, 2, 3, 1, 3}, "ssssaa", {}, End::Finished},
        {"a reading not sent says nothing of the platform and is not tried again",
         4,
         "ssxs",
         {0, 1, 2, 3, 0, 1, 3},
         "sssspraaa",
         {pauseLine(), resumed},
         End::Finished},
        {"the unanswered count on across the end of the list",
         2,
         "ssss",
         {0, 1, 0, 0, 1, 0},
         "ssapraaa",
         {pauseLine(), resumed},
         End::Finished},
        {"unrecordable", 3, "du", {0, 1}, "ss", {" --- 发送无法记录，停止自动上传"}, End::Unrecordable},
        {"asked to end", 3, "dt", {0, 1}, "ss", {" --- 程序正在结束，停止自动上传"}, End::Terminated},
        {"nothing to send", 0, "", {}, "", {}, End::Finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        platform::Termination::reset();
        ScriptedUpload upload(clock, c.rows, QString::fromLatin1(c.script));
        EXPECT_EQ(run(upload), c.end);
        EXPECT_EQ(upload.sentRows, c.sent);
        EXPECT_EQ(upload.events, c.events);
        EXPECT_EQ(upload.selectedRows, c.rows);
        EXPECT_EQ(upload.endedWith, c.end);
        std::vector<QString> expected{QStringLiteral(" 开始自动上传"), QStringLiteral(" 可上传记录：%1").arg(c.rows)};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back(QStringLiteral(" 结束自动上传"));
        EXPECT_EQ(log.lines, expected);
        EXPECT_FALSE(upload.held);
    }
}

// Six pauses bound the cost of a platform that never comes back: then the run ends, saying how
// many readings were not reported (the unanswered and those never sent).
TEST_F(AutomaticUploadTest, AfterSixPausesTheRunEndsSayingHowManyReadingsWereNotReported)
{
    ScriptedUpload upload(clock, 5, QString(100, u's'));
    EXPECT_EQ(run(upload, {700, 600}), AutomaticUpload::End::PlatformSilent);

    std::vector<int> sent;
    for (int round = 0; round < 7; ++round)
        sent.insert(sent.end(), {0, 1, 2});
    EXPECT_EQ(upload.sentRows, sent);
    std::vector<QString> expected{QStringLiteral(" 开始自动上传"), QStringLiteral(" 可上传记录：5")};
    for (int pause = 0; pause < 6; ++pause)
        expected.insert(expected.end(), {pauseLine("10 分钟"), resumed});
    expected.push_back(QStringLiteral(" --- 平台连续 3 次没有回答，已暂停 6 次，停止自动上传，5 条读数未上传"));
    expected.push_back(QStringLiteral(" 结束自动上传"));
    EXPECT_EQ(log.lines, expected);
    // An hour of pauses waited a second at a time, and the interval after each report but the
    // one that begins a pause or ends the run.
    qint64 paused = 0;
    int intervals = 0;
    for (const int ms : waits) {
        EXPECT_LE(ms, 1000);
        ms == 700 ? ++intervals : paused += ms;
    }
    EXPECT_EQ(intervals, 7 * 2);
    EXPECT_LE(paused, 6 * 600 * 1000);
    EXPECT_GT(paused, 6 * 600 * 1000 - 1000);
}

// The pause is waited a second at a time with the list's commands held back, so that a request
// to end (the window closing, or a signal) ends it within a second.
TEST_F(AutomaticUploadTest, ThePauseIsWaitedASecondAtATimeAndEndsAtOnceWhenTheProgramIsToEnd)
{
    {
        ScriptedUpload upload(clock, 3, "sss");
        waits.clear();
        EXPECT_EQ(run(upload, {300, 5}), AutomaticUpload::End::Finished);
        EXPECT_EQ(upload.pauses, std::vector<int>{5});
        ASSERT_EQ(waits.size(), 10u);
        int paused = 0;
        for (std::size_t i = 2; i < 7; ++i) {
            EXPECT_LE(waits[i], 1000);
            paused += waits[i];
        }
        EXPECT_GT(paused, 4990);
        EXPECT_LE(paused, 5000);
        for (const std::size_t i : {0, 1, 7, 8, 9})
            EXPECT_EQ(waits[i], 300);
    }
    const struct {
        const char* name;
        bool byWindow; // the window closes (Front::endRequested) or a signal asks (Termination)
    } cases[] = {{"the window closes", true}, {"a signal", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        ScriptedUpload upload(clock, 3, "sss");
        QDateTime pauseBegan;
        duringWait = [&] {
            if (upload.events == "sssp" && !pauseBegan.isValid())
                pauseBegan = clock.now();
            else if (pauseBegan.isValid() && pauseBegan.secsTo(clock.now()) >= 2)
                c.byWindow ? void(upload.ending = true) : platform::Termination::request();
        };
        EXPECT_EQ(run(upload, {1000, 600}), AutomaticUpload::End::Terminated);
        duringWait = nullptr;
        platform::Termination::reset();
        EXPECT_EQ(upload.sentRows, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(upload.events, "sssp") << "the run went on after the request";
        EXPECT_LE(pauseBegan.secsTo(clock.now()), 3);
        EXPECT_EQ(log.lines.back(), QStringLiteral(" 结束自动上传"));
        EXPECT_EQ(log.lines.at(log.lines.size() - 2), QStringLiteral(" --- 程序正在结束，停止自动上传"));
        EXPECT_FALSE(upload.held);
    }
}

// The pause between reports is the send interval, after each report, the last one too.
TEST_F(AutomaticUploadTest, ReportsAreTheSendIntervalApart)
{
    for (const int interval : {1000, 300, 100}) {
        SCOPED_TRACE(interval);
        waits.clear();
        ScriptedUpload upload(clock, 4, "dddd");
        run(upload, {interval, 5});
        EXPECT_EQ(waits, std::vector<int>(4, interval));
    }
}

TEST_F(AutomaticUploadTest, ASelectionThatFailedEndsTheRunWithoutItsLastLines)
{
    struct FailingSelection : ScriptedUpload {
        using ScriptedUpload::ScriptedUpload;
        void selectCandidates(QDate) override {}
    } upload(clock, 3, "ddd");
    EXPECT_THROW(run(upload), std::runtime_error);
    EXPECT_EQ(log.lines, std::vector<QString>{QStringLiteral(" 开始自动上传")});
    EXPECT_TRUE(upload.sentRows.empty());
    EXPECT_FALSE(upload.held);
}

TEST(AutomaticUploadPause, IsSaidInMinutesAndSeconds)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{600, "10 分钟"}, {5, "5 秒"}, {59, "59 秒"}, {60, "1 分钟"}, {90, "1 分 30 秒"}, {3600, "60 分钟"}};
    for (const auto& c : cases)
        EXPECT_EQ(AutomaticUpload::pauseText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

} // namespace
} // namespace tevrok
