// The real message box: wide enough for its caption whatever its text.
#include "widgets/Dialogs.h"
#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QLabel>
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

// The note under a short question ("退出程序吗？") stands on one line, not wrapped at the
// question's width.
TEST(MessageBoxDialogs, AnInformativeTextUnderAShortTextStaysOnOneLine)
{
    const QString note = QStringLiteral("自动上传正在进行，已发送 51/216 条；退出将停止上传。");
    QString shown;
    int width = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(label);
        shown = label->text();
        width = label->contentsRect().width();
        needed = label->fontMetrics().horizontalAdvance(note);
        box->reject();
    });
    EXPECT_EQ(MessageBoxDialogs().message(nullptr, QStringLiteral("询问"), QStringLiteral("退出程序吗？"),
                                          Dialogs::Icon::Question, Dialogs::Buttons::OkCancel, note),
              Dialogs::Answer::Cancel);
    EXPECT_EQ(shown, note);
    EXPECT_GT(needed, 0);
    EXPECT_GE(width, needed) << "the note wraps";
}

} // namespace
} // namespace tevrok
