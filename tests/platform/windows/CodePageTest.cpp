#include "platform/CodePage.h"
#include "platform/windows/TestRunner.h"

#include <windows.h>

#include <stdexcept>

using tevrok::platform::CodePage;

WIN_TEST(ChineseRoundTripsThroughGbk)
{
    const std::string text = "2023-12-19 08:05:03.042 成功连接到数据源：srv,db";
    const std::string gbk = CodePage::fromUtf8(text, "GBK");
    CHECK_EQ(gbk.size(), text.size() - 9); // nine Chinese characters: three bytes in UTF-8, two in GBK
    CHECK_EQ(gbk.substr(24, 4), std::string("\xB3\xC9\xB9\xA6")); // 成功
    CHECK_EQ(CodePage::toUtf8(gbk, "GBK"), text);
    CHECK_EQ(CodePage::fromUtf8(text, "CP936"), gbk);
    CHECK_EQ(CodePage::fromUtf8(text, "UTF-8"), text);
}

WIN_TEST(UnrepresentableCharactersBecomeOneQuestionMarkEach)
{
    CHECK_EQ(CodePage::fromUtf8("a水b", "ISO-8859-1"), std::string("a?b"));
    CHECK_EQ(CodePage::fromUtf8("😀x", "GBK"), std::string("?x"));
}

WIN_TEST(SystemCodePageIsTheAnsiCodePage)
{
    CHECK_EQ(CodePage::systemName(), "CP" + std::to_string(GetACP()));
    const std::string text = "水务公司 Müller";
    CHECK_EQ(CodePage::fromUtf8(text), CodePage::fromUtf8(text, CodePage::systemName().c_str()));
    if (GetACP() == 936)
        CHECK_EQ(CodePage::toUtf8(CodePage::fromUtf8("水务公司")), std::string("水务公司"));
}

WIN_TEST(UnknownCharacterSetIsAnError)
{
    bool thrown = false;
    try {
        CodePage::fromUtf8("x", "NO-SUCH-CHARSET");
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    CHECK(thrown);
}
