#include "config/Base64.h"

#include <gtest/gtest.h>

#include <stdexcept>

using tevrok::Base64;

namespace {

TEST(Base64, EncodesOnOneLine)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"abc", "YWJj"},
        {QStringLiteral("水务"), "5rC05Yqh"}, // three UTF-8 bytes per character
        {QString(57, u'a'), QString("YWFh").repeated(19)},
        // Past the 76 characters of a MIME line, still without a line break.
        {QString(58, u'a'), QString("YWFh").repeated(19) + "YQ=="},
        {QString(114, u'a'), QString("YWFh").repeated(38)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64::encode(c.text), c.expected) << c.text.size() << " characters";
}

TEST(Base64, ChineseTextRoundTripsAtEveryLength)
{
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += i % 3 ? QStringLiteral("水") : QStringLiteral("a");
        const QString encoded = Base64::encode(text);
        ASSERT_EQ(Base64::decodeLenient(encoded), text) << encoded.toStdString();
        ASSERT_EQ(Base64::decodeStrict(encoded), text) << encoded.toStdString();
    }
}

TEST(Base64, LenientDecodingSkipsWhatIsNotBase64)
{
    const QString password = QStringLiteral("水务数据管理员密码123");
    const QString oneLine = "5rC05Yqh5pWw5o2u566h55CG5ZGY5a+G56CBMTIz";
    EXPECT_EQ(Base64::decodeLenient(oneLine), password);
    EXPECT_EQ(Base64::decodeLenient("5rC05Yqh5pWw5o2u5\r\n66h55CG5Z\nGY5a+G56CBMTIz"), password);
    EXPECT_EQ(Base64::decodeLenient(" 5rC0 5Yqh\t!*-5pWw5o2u566h55CG5ZGY5a+G56CBMTIz "), password);
    EXPECT_EQ(Base64::decodeLenient("YWJjZA=="), "abcd");
    EXPECT_EQ(Base64::decodeLenient("YWJjZA"), "abcd"); // a trailing group of two gives one byte
    EXPECT_EQ(Base64::decodeLenient("YWJjZGU"), "abcde");
    EXPECT_EQ(Base64::decodeLenient("YWJjZ"), "abc"); // a single sextet gives no byte
    EXPECT_EQ(Base64::decodeLenient(""), "");
    EXPECT_EQ(Base64::decodeLenient("!!!"), "");
}

TEST(Base64, StrictDecodingRefusesMalformedText)
{
    EXPECT_EQ(Base64::decodeStrict("YWJj\r\nZA=="), "abcd");
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"YWJ", "长度 3 不是 4 的倍数"},
        {"YWJjZ", "长度 5 不是 4 的倍数"},
        {"YW=j", "填充符“=”后面还有字符"},
        {"YQ==YQ==", "填充符“=”后面还有字符"},
        {"Y===", "填充符“=”过多"},
        {"====", "填充符“=”过多"},
        {"YWJj!", "第 5 个字符“!”不是 Base64 字符"},
        {"YW Jj", "第 3 个字符“ ”不是 Base64 字符"},
        {"/w==", "解码后的内容不是 UTF-8 文本"},     // the single byte 0xFF
        {"5rC05Yo=", "解码后的内容不是 UTF-8 文本"}, // 水 and the first two bytes of 务
    };
    for (const auto& c : cases) {
        try {
            Base64::decodeStrict(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const std::runtime_error& error) {
            // Shown after "解密失败！": Chinese throughout.
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.text << ": " << error.what();
        }
    }
}

} // namespace
