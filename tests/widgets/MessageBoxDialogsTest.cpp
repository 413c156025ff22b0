// The real message box: wide enough for its caption whatever its text.
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace tevrok {
namespace {

// The error display ends a text with a full stop unless it has one, the Chinese ones included.
TEST(ErrorDisplay, AFullStopEndsATextThatHasNone)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Unable to write to D:\\tumbel.ini", "Unable to write to D:\\tumbel.ini."},
        {"无法打开数据库文件 D:\\gone.db：文件或文件夹不存在。",
         "无法打开数据库文件 D:\\gone.db：文件或文件夹不存在。"},
        {"无法连接数据库服务器。详细信息：Login failed", "无法连接数据库服务器。详细信息：Login failed."},
        {"解密失败！", "解密失败！"},
        {"是否继续？", "是否继续？"},
        {"读数超过 18 位", "读数超过 18 位."},
        {"done.", "done."},
        {"(1)", "(1)"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(ErrorDisplay::displayText(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
}

TEST(MessageBoxDialogs, ABoxWithAShortTextIsAsWideAsItsCaption)
{
    for (const char* caption : {"警告", "无法取得安装目录的运行锁"}) {
        const QString title = QString::fromUtf8(caption);
        int width = 0;
        int needed = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            width = box->width();
            needed = MessageBoxDialogs::widthForCaption(*box, title);
            box->accept();
        });
        MessageBoxDialogs().message(nullptr, title, QStringLiteral("好"), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        EXPECT_GT(needed, 0) << caption;
        EXPECT_GE(width, needed) << caption;
    }
}

} // namespace
} // namespace tevrok
