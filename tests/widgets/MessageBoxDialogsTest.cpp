// The real message box: wide enough for its caption whatever its text.
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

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
