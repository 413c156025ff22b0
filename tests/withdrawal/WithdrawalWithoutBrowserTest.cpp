// "撤回" in a build without a browser engine.
#include "withdrawal/Withdrawal.h"

#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

TEST(WithdrawalWithoutBrowser, SaysThePageIsNotInThisBuildAndOpensNoWindow)
{
    testing::ScriptedDialogs dialogs;
    QTemporaryDir folder;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    int reportReads = 0;
    int reloads = 0;
    const auto topLevelBefore = QApplication::topLevelWidgets().size();

    Withdrawal({log, [] { return QStringLiteral("http://127.0.0.1:9990/"); }, [] { return QStringLiteral("key"); },
                [&reportReads] {
                    ++reportReads;
                    return QStringLiteral("{}");
                },
                [&reloads] { ++reloads; }, nullptr},
               QStringLiteral("http://127.0.0.1:9/lumet.aspx"))
        .run();

    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("此版本没有撤回页面：本版本不能打开供应商的撤回网页，该条记录没有撤回。"));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(reportReads, 0) << "nothing is sent anywhere";
    EXPECT_EQ(reloads, 1) << "the send log is reloaded as after every withdrawal";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevelBefore);
    EXPECT_EQ(memo.toPlainText(), QString()) << "no withdrawal is logged";
}

} // namespace
} // namespace tevrok
