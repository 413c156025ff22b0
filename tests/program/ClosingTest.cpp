// Closing the main window through its toolbar's "关闭系统": the log is saved before the
// question "退出程序吗？", and the answer decides whether the process ends.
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

struct Answer {
    const char* name;
    const char* key;
    bool ends;
};

void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << answer.name;
}

class ProgramClosing : public ProgramTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(ProgramClosing, SavesTheLogBeforeAskingAndEndsOnlyOnOk)
{
    ProgramInstallation installation;
    ProgramProcess program(installation, display());
    XInput input(display());
    DayLog log(installation.folder());

    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 20s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    // Start-up is over (initialisation at 3 s, the first save at 5 s): what is typed now is
    // saved only by the close, or by the auto-save 5 s later.
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();
    program.waitUntilAge(6s);

    const QString typed = QStringLiteral("typed-before-closing-%1").arg(QRandomGenerator::global()->bounded(1000000));
    input.click(window, MainWindowPoints::logView(input.size(window)));
    input.key(QStringLiteral("ctrl+End"));
    const auto typing = std::chrono::steady_clock::now();
    input.type(typed);

    input.click(window, MainWindowPoints::closeButton);
    const QString question = input.waitForWindow(program.pid(), QStringLiteral("询问"), 10s);
    ASSERT_FALSE(question.isEmpty()) << "no question; windows: "
                                     << input.windowTitles(program.pid()).join(", ").toStdString();
    log.poll();
    const auto asked = std::chrono::steady_clock::now() - typing;
    ASSERT_LT(asked, 4500ms) << "too slow to tell the close's save from the auto-save";
    EXPECT_FALSE(log.linesWith(typed).empty()) << "not saved before the question:\n" << log.dump().toStdString();

    input.key(QString::fromLatin1(GetParam().key));
    if (GetParam().ends) {
        ASSERT_TRUE(program.waitForExit(10s)) << "still running after OK";
        EXPECT_TRUE(program.exitedNormally()) << program.output().toStdString();
        EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    } else {
        EXPECT_FALSE(program.waitForExit(2s)) << "ended after Cancel: " << program.output().toStdString();
        EXPECT_FALSE(input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 1s).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramClosing,
                         ::testing::Values(Answer{"Ok", "Return", true}, Answer{"Cancel", "Escape", false}),
                         [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tevrok::testing
