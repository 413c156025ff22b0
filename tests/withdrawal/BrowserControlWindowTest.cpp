// The withdrawal window of the Windows build with Windows' WebBrowser control. Under Wine the
// control is created and hosted, but no page renders (Wine's engine for it is a separate
// package), so every page here is one that cannot load.
//
// Wine hands no QT_ variable to a Windows program, so the test program runs on the offscreen
// platform unless it is started with "-platform windows". On the offscreen platform the host
// widget's window id is not a window: the control is created, but not its own window, and a
// navigation it is given never starts (its task waits for a window that does not exist, holding
// a reference to the control). The cases of BrowserControlOnAWindow need the windows platform
// and a display (CTest runs them so, on an X server of their own); they skip elsewhere.
#include "withdrawal/windows/BrowserControlWindow.h"

#include "fixtures/LoopbackServer.h"
#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"
#include "platform/windows/BrowserControl.h"
#include "withdrawal/Withdrawal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tevrok {
namespace {

// Nothing listens on port 1 of the loopback address.
const QString unreachable = QStringLiteral("http://127.0.0.1:1/lumet.aspx");

void handleDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

int withdrawalWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets())
        count += qobject_cast<BrowserControlWindow*>(widget) != nullptr;
    return count;
}

TEST(BrowserControlWindow, OpensWithTheControlAndClosesWithItsBar)
{
    auto* page = new BrowserControlPage;
    const QPointer<BrowserControlPage> alive(page);
    ASSERT_NO_THROW(page->navigate(unreachable));
    BrowserControlWindow* window = page->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("撤销信息"));
    EXPECT_EQ(window->size(), QSize(815, 477));
    EXPECT_EQ(window->closeBar->text(), QStringLiteral("关闭窗口"));
    EXPECT_EQ(window->closeBar->height(), 41);

    ASSERT_NE(window->control().browser(), nullptr);
    EXPECT_TRUE(window->browser->testAttribute(Qt::WA_NativeWindow));

    window->closeBar->click();
    handleDeletes();
    EXPECT_TRUE(alive.isNull()) << "the page goes with its window";
    EXPECT_EQ(withdrawalWindows(), 0);
}

TEST(BrowserControlWindow, TwentyOpensLeaveNoWindowAndNoReferenceToTheControl)
{
    const long sitesBefore = platform::BrowserControl::liveSites();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto* window = new BrowserControlWindow;
        window->show();
        IWebBrowser2* browser = window->control().browser();
        // A reference of the test's own: once the window is gone it must be the last one.
        browser->AddRef();
        if (i % 2 == 0)
            window->closeBar->click();
        else
            delete window; // the program ending with the window still open
        handleDeletes();
        EXPECT_EQ(browser->Release(), 0u);
    }
    EXPECT_EQ(withdrawalWindows(), 0);
    EXPECT_EQ(platform::BrowserControl::liveSites(), sitesBefore);
}

// Handles events until `done`, for at most `milliseconds`; whether it is done.
bool handleEventsUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

ULONG references(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST(BrowserControlOnAWindow, WindowClosedWhilePageLoadsGivesEveryReferenceBack)
{
    if (QGuiApplication::platformName() != QStringLiteral("windows"))
        GTEST_SKIP() << "needs the windows platform (-platform windows) and a display";
    // A page that answers after three seconds: its request is still open when the window closes.
    testing::LoopbackServer server;
    std::atomic<int> asked{0};
    server.server().Get("/lumet.aspx", [&asked](const httplib::Request&, httplib::Response& response) {
        ++asked;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        response.set_content("<html><body><input name=\"TextBox1\"></body></html>", "text/html");
    });
    server.start();
    struct Case {
        const char* name;
        QString page;
        bool waitForRequest; // close only once the page's request has reached the server
    };
    const Case cases[] = {
        {"nothing listens", unreachable, false},
        {"closed at once", QString::fromStdString(server.url("/lumet.aspx")), false},
        {"closed while the server holds the request", QString::fromStdString(server.url("/lumet.aspx")), true},
    };
    const long sitesBefore = platform::BrowserControl::liveSites();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int askedBefore = asked;
        auto* window = new BrowserControlWindow;
        window->show();
        EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(window->browser->winId())));
        IWebBrowser2* browser = window->control().browser();
        browser->AddRef();
        ASSERT_TRUE(SUCCEEDED(window->control().navigate(c.page.toStdWString())));
        if (c.waitForRequest) {
            EXPECT_TRUE(handleEventsUntil([&] { return asked > askedBefore; }, 10000)) << "the page was not asked for";
        }
        window->closeBar->click();
        handleDeletes();
        // Wine's control does not stop a download it was told to stop; its references come back
        // once the download is given up, which messages handled here complete.
        EXPECT_TRUE(handleEventsUntil([&] { return references(browser) == 1; }, 10000))
            << references(browser) - 1 << " references besides the test's";
        EXPECT_EQ(browser->Release(), 0u);
    }
    EXPECT_EQ(withdrawalWindows(), 0);
    EXPECT_EQ(platform::BrowserControl::liveSites(), sitesBefore);
}

class BrowserControlWithdrawal : public ::testing::Test {
protected:
    Withdrawal withdrawal(const QString& page)
    {
        return Withdrawal({log, [] { return QStringLiteral("http://127.0.0.1:9990/"); },
                           [] { return QStringLiteral("key"); }, [] { return QStringLiteral("{\"a\":1}"); },
                           [this] { ++reloads; }, nullptr},
                          page);
    }

    QTemporaryDir folder;
    testing::ScriptedDialogs dialogs;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    int reloads = 0;
};

TEST_F(BrowserControlWithdrawal, PageThatCannotLoadEndsAfterThePauseWithoutAMessage)
{
    Withdrawal command = withdrawal(unreachable);
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(command.run());

    EXPECT_GE(clock.elapsed(), 500 + 2000);
    EXPECT_EQ(dialogs.shown.size(), 1) << "only the question";
    EXPECT_EQ(reloads, 1);
    ASSERT_TRUE(command.lastPage());
    EXPECT_TRUE(command.lastPage()->isOpen()) << "the window stays with whatever the page shows";
    delete command.lastPage();
    handleDeletes();
    EXPECT_EQ(withdrawalWindows(), 0);
}

TEST_F(BrowserControlWithdrawal, AddressThatCannotBeOpenedIsAnErrorAfterTheReload)
{
    for (const QString& page : {QString(), QStringLiteral("::not an address::")}) {
        SCOPED_TRACE(page.toStdString());
        reloads = 0;
        Withdrawal command = withdrawal(page);
        EXPECT_THROW(command.run(), std::runtime_error);
        EXPECT_EQ(reloads, 1);
        handleDeletes();
        EXPECT_EQ(withdrawalWindows(), 0) << "a window that was never shown is not left behind";
    }
}

} // namespace
} // namespace tevrok
