// The withdrawal window of the Windows build with Windows' WebBrowser control. Under Wine the
// control is created and hosted, but no page renders (Wine's engine for it is a separate
// package), so every page here is one that cannot load.
#include "sendlog/BrowserControlWindow.h"

#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"
#include "platform/windows/BrowserControl.h"
#include "sendlog/Withdrawal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <windows.h>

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
    EXPECT_EQ(window->Panel1->text(), QStringLiteral("关闭窗口"));
    EXPECT_EQ(window->Panel1->height(), 41);

    ASSERT_NE(window->control().browser(), nullptr);
    EXPECT_TRUE(window->WebBrowser1->testAttribute(Qt::WA_NativeWindow));

    window->Panel1->click();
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
            window->Panel1->click();
        else
            delete window; // the program ending with the window still open
        handleDeletes();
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
    QTimer timer4;
    QTimer timer5;
    ActivityLog log{&memo, &timer4, &timer5, folder.filePath(QStringLiteral("log"))};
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
