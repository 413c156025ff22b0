#include "platform/CodePage.h"

#include <gtest/gtest.h>

using tevrok::platform::CodePage;

TEST(CodePage, ChineseRoundTripsThroughGbk)
{
    const std::string text = "2023-12-19 08:05:03.042 成功连接到数据源：srv,db";
    const std::string gbk = CodePage::fromUtf8(text, "GBK");
    EXPECT_EQ(gbk.size(), text.size() - 9); // nine Chinese characters, three bytes in UTF-8 and two in GBK
    EXPECT_EQ(CodePage::toUtf8(gbk, "GBK"), text);
}

TEST(CodePage, UnrepresentableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(CodePage::fromUtf8("a水b", "ISO-8859-1"), "a?b");
    EXPECT_EQ(CodePage::fromUtf8("😀x", "GBK"), "?x");
}

TEST(CodePage, PlainCLocaleWorksInUtf8)
{
    // The tests run with a UTF-8 locale; a C locale is read as UTF-8 too.
    EXPECT_EQ(CodePage::toUtf8(CodePage::fromUtf8("水务")), "水务");
}
