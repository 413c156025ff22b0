// The window on the screens offices have: a 1366 × 768 laptop at 125 % (1093 × 614 pixels of the
// window's own) and a 1920 × 1080 screen at 150 % (1280 × 720). The window opens inside the
// screen, and every command of every page stands inside it where a clerk can read and click
// it, judged from pictures of the screen.
#include "DayLog.h"
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "ScreenText.h"
#include "XInput.h"

#include <QDateTime>

#include <memory>
#include <thread>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

struct Screen {
    const char* name;
    QSize pixels;
    const char* scale; // QT_SCALE_FACTOR
};

void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.name;
}

// The captions of each page's commands, and the window's own.
struct Page {
    const char* name;
    const char* key; // the page's shortcut
    std::vector<const char*> commands;
};

const Page pages[] = {
    {"upload", "ctrl+1", {"组织数据", "单次发送", "连续发送", "导出信息"}},
    {"register", "ctrl+2", {"获取信息", "刷新列表", "添加/修改", "删除用户", "导出数据"}},
    {"sendlog", "ctrl+3", {"刷新显示", "全部显示", "导出表格"}},
    {"settings", "ctrl+4", {"保存设置", "加密"}},
};
const char* const windowCommands[] = {"登录注销", "信息上报", "用户信息", "报送记录", "基础信息", "关闭系统"};

class ProgramWindowFit : public ProgramTest, public ::testing::WithParamInterface<Screen> {
protected:
    // Windows 10's taskbar and a window's title bar, in pixels of the window's own.
    static constexpr int taskbarHeight = 40;
    static constexpr int titleBarHeight = 31;

    ProgramWindowFit() { screen_ = GetParam().pixels; }

    qreal scale() const { return QString::fromLatin1(GetParam().scale).toDouble(); }
    // A point of the window's own pixels in the screen's.
    QPoint onScreen(QPoint point) const { return (QPointF(point) * scale()).toPoint(); }
};

TEST_P(ProgramWindowFit, OpensInsideTheScreenWithEveryCommandOfEveryPageInside)
{
    ProgramInstallation installation;
    installation.addAutomaticCustomers(3, QDateTime::currentDateTime().addSecs(-3600));
    installation.addSuperAccount(QStringLiteral("管理员"), QStringLiteral("pw-7"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().scale));
    XInput input(display());
    // A taskbar along the bottom, 40 of the window's pixels high, as Windows has it.
    const QRect screen(QPoint(0, 0), GetParam().pixels);
    const QRect workArea = screen.adjusted(0, 0, 0, -qRound(taskbarHeight * scale()));
    input.setWorkArea(workArea);
    ProgramProcess program(installation, display(), QStringLiteral("tevrok"), environment);
    DayLog log(installation.folder());

    const QString window = input.waitForWindow(program.pid(), QStringLiteral("dezaviz"), 20s);
    ASSERT_FALSE(window.isEmpty()) << program.output().toStdString();
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 定时上报：未开启"), 20s)) << log.dump().toStdString();
    const QRect placed = input.geometry(window);
    EXPECT_TRUE(workArea.contains(placed)) << "the window stands at " << placed.x() << "," << placed.y() << " "
                                           << placed.width() << "x" << placed.height();

    // Logged in, so that every command is enabled and drawn dark.
    input.click(window, onScreen(MainWindowPoints::loginButton));
    ASSERT_FALSE(input.waitForWindow(program.pid(), QStringLiteral("权限 审核"), 10s).isEmpty());
    input.type(QStringLiteral("pw-7"));
    input.key(QStringLiteral("Return"));
    ASSERT_TRUE(log.waitFor(QStringLiteral(" 管理员 登录成功！"), 15s)) << log.dump().toStdString();

    // As it opened, then maximised: the work area but for the title bar Windows draws above.
    for (const char* layout : {"opened", "maximised"}) {
        if (layout == std::string("maximised")) {
            input.place(window, workArea.adjusted(0, qRound(titleBarHeight * scale()), 0, 0));
            std::this_thread::sleep_for(1s);
        }
        const QRect shown = input.geometry(window).intersected(workArea);
        for (const Page& page : pages) {
            input.click(window, onScreen(MainWindowPoints::banner));
            input.key(QString::fromLatin1(page.key));
            std::this_thread::sleep_for(1500ms);
            const QString kept = ScreenText::keptPath(
                QStringLiteral("window-fit-%1-%2-%3")
                    .arg(QLatin1String(GetParam().name), QLatin1String(layout), QLatin1String(page.name)));
            const QImage picture = ScreenText::grab(display(), kept);
            ASSERT_FALSE(picture.isNull());
            std::vector<const char*> captions = page.commands;
            captions.insert(captions.end(), std::begin(windowCommands), std::end(windowCommands));
            for (const char* caption : captions) {
                const std::optional<QPoint> at =
                    ScreenText::find(picture, QString::fromUtf8(caption), QString(), scale());
                EXPECT_TRUE(at && shown.contains(*at))
                    << caption << " is not inside the " << layout << " window on page " << page.name << "; see "
                    << kept.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramWindowFit,
                         ::testing::Values(Screen{"Laptop1366At125", {1366, 768}, "1.25"},
                                           Screen{"Screen1920At150", {1920, 1080}, "1.5"}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tevrok::testing
