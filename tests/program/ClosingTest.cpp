// Closing the main window: through its toolbar's "关闭系统" the log is saved before the
// question "退出程序吗？", and the answer decides whether the process ends; closed by any of
// its ways during the daily upload, the question says so and OK ends the upload and then the
// process, which never runs on without its window.
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "XInput.h"
#include "fixtures/RecordingPlatform.h"

#include <QRandomGenerator>

#include <memory>
#include <optional>
#include <thread>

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

namespace tevrok::testing {
namespace {

// How the operator closes the window: the toolbar's "关闭系统", the menu's "退出" (by its
// shortcut) or the close box, as a window manager passes its click on.
struct ClosingPath {
    const char* name;
    void (*close)(const XInput& input, const QString& window);
};

void PrintTo(const ClosingPath& path, std::ostream* out)
{
    *out << path.name;
}

const ClosingPath closingPaths[] = {
    {"ToolbarButton",
     [](const XInput& input, const QString& window) { input.click(window, MainWindowPoints::closeButton); }},
    {"MenuQuit",
     [](const XInput& input, const QString& window) {
         input.click(window, MainWindowPoints::banner);
         input.key(QStringLiteral("ctrl+q"));
     }},
    {"CloseBox", [](const XInput& input, const QString& window) { input.closeBox(window); }},
};

class ProgramClosingDuringUpload : public ProgramTest {
protected:
    static constexpr int customers = 30;

    // Starts the program with its daily upload a few seconds ahead and waits for its first
    // reports.
    void startUploading(std::size_t reports)
    {
        installation_.addAutomaticCustomers(customers, QDateTime::currentDateTime().addSecs(-3600));
        installation_.setPlatform(platform_.reportingAddress(), QStringLiteral("key-1"));
        installation_.writeConfiguration(QTime::currentTime().addSecs(6));
        program_ = std::make_unique<ProgramProcess>(installation_, display());
        input_ = std::make_unique<XInput>(display());
        window_ = input_->waitForWindow(program_->pid(), QStringLiteral("dezaviz"), 20s);
        ASSERT_FALSE(window_.isEmpty()) << program_->output().toStdString();
        ASSERT_TRUE(platform_.waitForRequests(reports, 60s)) << program_->output().toStdString();
    }

    // Closes the window the way given and waits for the question, which says what runs.
    void askToClose(const ClosingPath& path, const QString& name)
    {
        path.close(*input_, window_);
        ASSERT_FALSE(input_->waitForWindow(program_->pid(), QStringLiteral("询问"), 10s).isEmpty())
            << "no question; windows: " << input_->windowTitles(program_->pid()).join(", ").toStdString();
        const QString kept = ScreenText::keptPath(name);
        const QImage picture = ScreenText::grab(display(), kept);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(ScreenText::find(picture, QStringLiteral("退出程序吗？")));
        // The count goes on while the question is open; the note begins the same whatever it is.
        EXPECT_TRUE(ScreenText::find(picture, QStringLiteral("自动上传正在进行，已发送 ")))
            << "the question does not say that the upload runs; see " << kept.toStdString();
    }

    ProgramInstallation installation_;
    RecordingPlatform platform_;
    std::unique_ptr<XInput> input_;
    std::unique_ptr<ProgramProcess> program_;
    QString window_;
};

class ProgramClosingDuringUploadPath : public ProgramClosingDuringUpload,
                                       public ::testing::WithParamInterface<ClosingPath> {};

// OK: the report under way is finished and recorded, no other goes out, the log is saved and
// the process ends; until it ends its window stays.
TEST_P(ProgramClosingDuringUploadPath, OkEndsTheUploadAfterTheReportUnderWayAndThenTheProcess)
{
    startUploading(3);
    askToClose(GetParam(), QStringLiteral("closing-during-upload-%1").arg(QLatin1String(GetParam().name)));
    input_->key(QStringLiteral("Return"));

    // The window goes with the process: a process that ends takes a moment after its window.
    const auto answered = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> windowGone;
    while (program_->running() && std::chrono::steady_clock::now() - answered < 10s) {
        if (windowGone && std::chrono::steady_clock::now() - *windowGone > 1s)
            break;
        if (!windowGone && input_->waitForWindow(program_->pid(), QStringLiteral("dezaviz"), 0ms).isEmpty())
            windowGone = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_FALSE(program_->running() && windowGone) << "the process runs on without its window";
    ASSERT_TRUE(program_->waitForExit(1s)) << "still running 10 s after OK";
    EXPECT_TRUE(program_->exitedNormally()) << program_->output().toStdString();
    EXPECT_EQ(program_->exitCode(), 0) << program_->output().toStdString();

    const std::size_t posted = platform_.requests().size();
    EXPECT_LT(posted, static_cast<std::size_t>(customers)) << "the upload went on to its end";
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(platform_.requests().size(), posted) << "reports went out after the process ended";
    // Every report that went out is recorded, the one under way at the answer included.
    EXPECT_EQ(installation_.rows(QStringLiteral("select count(*) from qarvo_sendlog")),
              (QList<QStringList>{{QString::number(posted)}}));
    DayLog log(installation_.folder());
    log.poll();
    EXPECT_EQ(log.linesWith(QStringLiteral(" --- 结果：")).size(), posted) << log.dump().toStdString();
    EXPECT_EQ(log.linesWith(QStringLiteral(" 结束自动上传")).size(), 1u) << log.dump().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramClosingDuringUploadPath, ::testing::ValuesIn(closingPaths),
                         [](const ::testing::TestParamInfo<ClosingPath>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ProgramClosingDuringUpload, CancelLetsTheUploadGoOnToItsEnd)
{
    startUploading(3);
    askToClose(closingPaths[0], QStringLiteral("closing-during-upload-cancel"));
    input_->key(QStringLiteral("Escape"));
    ASSERT_TRUE(platform_.waitForRequests(customers, 60s)) << program_->output().toStdString();
    EXPECT_TRUE(program_->running());
    EXPECT_FALSE(input_->waitForWindow(program_->pid(), QStringLiteral("dezaviz"), 1s).isEmpty());
}

} // namespace
} // namespace tevrok::testing
