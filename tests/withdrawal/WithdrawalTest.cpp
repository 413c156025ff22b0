// The withdrawal through the supplier's web form, in the helper program with Qt WebEngine
// offscreen and the form served on 127.0.0.1.
#include "withdrawal/Withdrawal.h"

#include "fixtures/PageServer.h"
#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"
#include "withdrawal/webengine/HelperWithdrawalPage.h"
#include "withdrawal/webengine/WithdrawalProtocol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tevrok {
namespace {

// For the helpers this test starts: Chromium's sandbox will not start for root (the build
// machines' user), and offscreen there is no GPU to use.
const bool webEngineReady = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    return true;
}();

const QByteArray form = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>撤回</title></head><body>"
                        "<form><input name='TextBox1'><input name='TextBox2'><textarea name='TextBox3'></textarea>"
                        "<input type='submit' value='撤回'></form></body></html>";
const QByteArray formWithoutKey = "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body>"
                                  "<input name='TextBox1'><textarea name='TextBox3'></textarea></body></html>";

const QString address = QStringLiteral("http://127.0.0.1:9990/waterConservation/useWater/");
const QString apiKey = QStringLiteral("k\"e'y\\1");
// A report whose text would end a script literal or a script element if it were pasted in as code.
const QString report = QStringLiteral("{\"stationNo\":\"A\\\"1\",\"note\":\"\"); window.ran = 1; (\\\"\","
                                      "\"tail\":\"</script><script>window.ran = 1</script>\",\"hm\":\"张三\n李四\"}");

class WithdrawalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.addPage(QStringLiteral("/lumet.aspx"), form);
        server.addPage(QStringLiteral("/slow.aspx"), form, 1800);
        server.addPage(QStringLiteral("/partial.aspx"), formWithoutKey);
    }
    void TearDown() override
    {
        for (const QPointer<HelperWithdrawalPage>& page : std::as_const(pages))
            delete page.data();
    }

    Withdrawal withdrawal(const QString& page)
    {
        Withdrawal command({log, [] { return address; }, [] { return apiKey; },
                            [this] {
                                ++reportReads;
                                return reports.value(reportReads - 1, reports.last());
                            },
                            [this] { ++reloads; }, nullptr},
                           page);
        command.setPageMaker([this] {
            auto* page = new HelperWithdrawalPage(QStringLiteral(TEVROK_WITHDRAWAL_HELPER));
            pages.append(page);
            return page;
        });
        return command;
    }

    // The withdrawal windows shown, each in a helper of its own.
    std::vector<HelperWithdrawalPage*> openWindows() const
    {
        std::vector<HelperWithdrawalPage*> windows;
        for (const QPointer<HelperWithdrawalPage>& page : pages)
            if (page && page->isOpen() && page->isWindowVisible())
                windows.push_back(page);
        return windows;
    }

    static HelperWithdrawalPage* helper(WithdrawalPage* page) { return static_cast<HelperWithdrawalPage*>(page); }

    static QString field(WithdrawalPage* page, const char* name)
    {
        return helper(page)->evaluate(
            QStringLiteral("document.getElementsByName('%1')[0].value").arg(QString::fromLatin1(name)));
    }

    QTemporaryDir folder;
    testing::ScriptedDialogs dialogs;
    testing::PageServer server;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    QStringList reports{report};
    int reportReads = 0;
    int reloads = 0;
    QList<QPointer<HelperWithdrawalPage>> pages;
};

TEST_F(WithdrawalTest, CancelWritesNoLineOpensNoWindowAndStillReloads)
{
    dialogs.answer(Dialogs::Answer::Cancel);
    withdrawal(server.url(QStringLiteral("/lumet.aspx"))).run();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("询问"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("是否撤回该条记录？"));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Question);
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(openWindows().empty());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(reloads, 1);
}

TEST_F(WithdrawalTest, OkFillsTheThreeFieldsWithTheValuesAsTheyAre)
{
    Withdrawal command = withdrawal(server.url(QStringLiteral("/lumet.aspx")));
    command.run();

    // One line: the report's own line break is logged as a blank.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0].mid(23), QStringLiteral(" --- 撤回数据：") + QString(report).replace(u'\n', u' '));
    ASSERT_EQ(openWindows().size(), 1u);
    WithdrawalPage* window = command.lastPage();
    ASSERT_TRUE(window);
    EXPECT_EQ(helper(window)->windowTitle(), QStringLiteral("撤销信息"));
    EXPECT_EQ(field(window, "TextBox1"), address);
    EXPECT_EQ(field(window, "TextBox2"), apiKey);
    EXPECT_EQ(field(window, "TextBox3"), report);
    EXPECT_EQ(helper(window)->evaluate(QStringLiteral("typeof window.ran")), QStringLiteral("undefined"));
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(reloads, 1);
}

// The fill waits for the page, and takes the report of the row that is current by then.
TEST_F(WithdrawalTest, SlowPageIsFilledOnceItHasLoaded)
{
    reports = {QStringLiteral("{\"first\":1}"), QStringLiteral("{\"second\":2}")};
    Withdrawal command = withdrawal(server.url(QStringLiteral("/slow.aspx")));
    QElapsedTimer clock;
    clock.start();
    command.run();

    EXPECT_GE(clock.elapsed(), 1800);
    ASSERT_TRUE(command.lastPage());
    EXPECT_EQ(field(command.lastPage(), "TextBox1"), address);
    EXPECT_EQ(field(command.lastPage(), "TextBox2"), apiKey);
    EXPECT_EQ(field(command.lastPage(), "TextBox3"), QStringLiteral("{\"second\":2}"));
    EXPECT_EQ(log.lines()[0].mid(23), QStringLiteral(" --- 撤回数据：{\"first\":1}"));
}

TEST_F(WithdrawalTest, PageWithoutTextBox2GetsTextBox1OnlyAndEndsAfterAPause)
{
    Withdrawal command = withdrawal(server.url(QStringLiteral("/partial.aspx")));
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(command.run());
    const qint64 elapsed = clock.elapsed();

    // 500 ms before the first look at the page, then the 2-second pause instead of the last 500 ms.
    EXPECT_GE(elapsed, 2500);
    EXPECT_LT(elapsed, 15000) << "the command ends; the page engine may start slowly on a busy machine";
    ASSERT_TRUE(command.lastPage());
    EXPECT_TRUE(helper(command.lastPage())->isWindowVisible());
    EXPECT_EQ(field(command.lastPage(), "TextBox1"), address);
    EXPECT_EQ(field(command.lastPage(), "TextBox3"), QString());
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(reloads, 1);
}

TEST_F(WithdrawalTest, TwoCommandsOpenTwoWindows)
{
    Withdrawal command = withdrawal(server.url(QStringLiteral("/lumet.aspx")));
    command.run();
    QPointer<HelperWithdrawalPage> first = helper(command.lastPage());
    command.run();

    const auto windows = openWindows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(first.data(), command.lastPage());
    EXPECT_NE(windows[0]->processId(), windows[1]->processId()) << "a helper each";
    EXPECT_EQ(reloads, 2);

    // "关闭窗口" closes its own window only, and its helper ends with it.
    first->clickClose();
    QElapsedTimer waited;
    waited.start();
    while (first && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(openWindows().size(), 1u);
}

// An address the browser cannot even be asked to load ends the command with its error, after
// the reload.
TEST_F(WithdrawalTest, UnusablePageAddressIsAnErrorAfterTheReload)
{
    reports = {QStringLiteral("{}")};
    EXPECT_THROW(withdrawal(QString()).run(), std::runtime_error);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(openWindows().empty());
}

// A helper that cannot be started (missing beside the program) is an error like a page that
// cannot be loaded: after the log line and the reload, with nothing left open.
TEST_F(WithdrawalTest, AMissingHelperIsAnErrorAfterTheReload)
{
    Withdrawal command = withdrawal(server.url(QStringLiteral("/lumet.aspx")));
    command.setPageMaker([this] {
        auto* page = new HelperWithdrawalPage(folder.filePath(QStringLiteral("no-such-helper")));
        pages.append(page);
        return page;
    });
    try {
        command.run();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("无法打开撤销信息窗口"))) << error.what();
    }
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(log.lines().size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openWindows().empty());
    EXPECT_TRUE(server.requests().isEmpty());
}

// The program's own executable does without the browser engine; the helper has it.
TEST(WithdrawalHelper, OnlyTheHelperLinksTheBrowserEngine)
{
    const auto linked = [](const char* program) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QString::fromUtf8(program)});
        EXPECT_TRUE(ldd.waitForFinished(30000));
        return QString::fromLocal8Bit(ldd.readAllStandardOutput());
    };
    const QString program = linked(TEVROK_PROGRAM);
    const QString helperProgram = linked(TEVROK_WITHDRAWAL_HELPER);
    ASSERT_TRUE(program.contains(QStringLiteral("libQt6Widgets"))) << program.toStdString();
    EXPECT_FALSE(program.contains(QStringLiteral("WebEngine"))) << program.toStdString();
    EXPECT_TRUE(helperProgram.contains(QStringLiteral("libQt6WebEngineCore"))) << helperProgram.toStdString();
}

TEST(WithdrawalProtocol, EveryTextArrivesAsItWasInItsOwnField)
{
    const QStringList fields = {QStringLiteral("fill"),
                                QStringLiteral("TextBox3"),
                                report,
                                QStringLiteral("a\tb\tc\r\n%41%"),
                                QString(),
                                QString::fromUtf16(u"\xD800\U0001F600")};
    const QByteArray line = WithdrawalProtocol::line(fields);
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    EXPECT_EQ(line.count('\t'), fields.size() - 1);
    EXPECT_EQ(WithdrawalProtocol::fields(line.chopped(1)), fields);
}

} // namespace
} // namespace tevrok
