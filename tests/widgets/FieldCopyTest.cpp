#include "fixtures/SendLogDatabase.h"

#include "fixtures/ScriptedDialogs.h"
#include "widgets/FieldCopy.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace tevrok {
namespace {

using testing::ScriptedDialogs;

class FieldCopyTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    QString clipboard() const { return QGuiApplication::clipboard()->text(); }
    void expectCopied(const QString& text)
    {
        EXPECT_EQ(clipboard(), text);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, "提示信息");
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("成功复制:") + text);
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Information);
        EXPECT_EQ(dialogs.shown[0].buttons, Dialogs::Buttons::Ok);
    }
    void expectFailed()
    {
        EXPECT_EQ(clipboard(), "before");
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].caption, "错误信息");
        EXPECT_EQ(dialogs.shown[0].text, "复制失败！");
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Error);
    }

    ScriptedDialogs dialogs;
    SendLogDatabase database{3};
};

TEST_F(FieldCopyTest, EachFieldOfTheCurrentRowIsCopied)
{
    database.open();
    database.dataSet().moveTo(2);
    const std::pair<const char*, QString> fields[] = {
        {"tzh", SendLogDatabase::ledger(2)},
        {"STATIONNO", SendLogDatabase::stationNo(2)},
        {"hm", SendLogDatabase::name(2)},
        {"dz", SendLogDatabase::address(2)},
    };
    for (const auto& [field, expected] : fields) {
        dialogs.shown.clear();
        EXPECT_TRUE(FieldCopy::copyField(nullptr, database.dataSet(), QString::fromLatin1(field)));
        expectCopied(expected);
    }
}

TEST_F(FieldCopyTest, ANeverOpenedListOrAnUnknownFieldFails)
{
    EXPECT_FALSE(FieldCopy::copyField(nullptr, database.dataSet(), QStringLiteral("tzh")));
    expectFailed();

    dialogs.shown.clear();
    database.open();
    EXPECT_FALSE(FieldCopy::copyField(nullptr, database.dataSet(), QStringLiteral("nosuchfield")));
    expectFailed();
}

TEST_F(FieldCopyTest, AnEmptyOpenListCopiesAnEmptyText)
{
    database.dataSet().setSql(QStringLiteral("select * from qarvo_sendlog where 1 = 0"));
    database.dataSet().open();
    EXPECT_TRUE(FieldCopy::copyField(nullptr, database.dataSet(), QStringLiteral("hm")));
    expectCopied(QString());
}

TEST_F(FieldCopyTest, AShownTextIsCopiedAsItIs)
{
    const QString text = QStringLiteral(" 北京路1号\t\"东\" ");
    EXPECT_TRUE(FieldCopy::copyText(nullptr, text));
    expectCopied(text);
}

} // namespace
} // namespace tevrok
