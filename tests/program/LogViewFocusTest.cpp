// The activity log view in the running window: Tab and Shift+Tab take the focus to the next
// or previous field, as in every other field, so that what the clerk types next does not land
// in the day's log; what is typed into the view on purpose is still saved with it.
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "XInput.h"

#include <QRandomGenerator>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

struct FocusKey {
    const char* name;
    const char* key;
};

void PrintTo(const FocusKey& key, std::ostream* out)
{
    *out << key.name;
}

class ProgramLogView : public ProgramTest, public ::testing::WithParamInterface<FocusKey> {};

TEST_P(ProgramLogView, FocusKeyLeavesTheViewAndWhatFollowsStaysOutOfTheLog)
{
    ProgramInstallation installation;
    ProgramProcess program(installation, display());
    XInput input(display());
    DayLog log(installation.folder());

    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 20s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();
    program.waitUntilAge(6s);

    const int tag = QRandomGenerator::global()->bounded(1000000);
    const QString typed = QStringLiteral("typed-in-view-%1").arg(tag);
    const QString after = QStringLiteral("typed-after-key-%1").arg(tag);
    input.click(window, MainWindowPoints::logView(input.size(window)));
    input.key(QStringLiteral("ctrl+End"));
    input.type(typed);
    input.key(QString::fromLatin1(GetParam().key));
    input.type(after);

    // "关闭系统" saves the log before its question.
    input.click(window, MainWindowPoints::closeButton);
    ASSERT_FALSE(input.waitForWindow(program.pid(), QStringLiteral("询问"), 10s).isEmpty())
        << "no question; windows: " << input.windowTitles(program.pid()).join(", ").toStdString();
    log.poll();
    const auto lines = log.linesWith(typed);
    ASSERT_EQ(lines.size(), 1u) << log.dump().toStdString();
    EXPECT_TRUE(lines.front().text.endsWith(typed))
        << "the key went into the view: " << lines.front().text.toStdString();
    EXPECT_FALSE(lines.front().text.contains(QLatin1Char('\t')));
    EXPECT_TRUE(log.linesWith(after).empty()) << log.dump().toStdString();

    input.key(QStringLiteral("Return"));
    EXPECT_TRUE(program.waitForExit(10s));
}

INSTANTIATE_TEST_SUITE_P(Keys, ProgramLogView,
                         ::testing::Values(FocusKey{"Tab", "Tab"}, FocusKey{"ShiftTab", "shift+Tab"}),
                         [](const ::testing::TestParamInfo<FocusKey>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tevrok::testing
