#include "qtcompat/Utf8.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <iterator>

namespace tevrok {
namespace {

// The two editions write the same bytes for the same text, whatever Qt's own encoder does with
// a text that is no whole UTF-16.
TEST(Utf8, EncodesEveryTextAsBothEditionsWriteIt)
{
    const struct {
        const char* name;
        QString text;
        QByteArray utf8;
    } cases[] = {
        {"empty", QString(), QByteArray()},
        {"ASCII", QStringLiteral("a\x7F"), QByteArray("a\x7F")},
        {"two bytes", QStringLiteral("é\u07FF"), QByteArray("\xC3\xA9\xDF\xBF")},
        {"three bytes", QStringLiteral("上\uFFFF"), QByteArray("\xE4\xB8\x8A\xEF\xBF\xBF")},
        {"a surrogate pair", QStringLiteral("😀"), QByteArray("\xF0\x9F\x98\x80")},
        {"a lone high surrogate inside",
         QString::fromUtf16(u"a\xD83D"
                            u"b"),
         QByteArray("a\xEF\xBF\xBD"
                    "b")},
        {"a lone high surrogate at the end", QString::fromUtf16(u"a\xD83D"), QByteArray("a\xEF\xBF\xBD")},
        {"a lone low surrogate",
         QString::fromUtf16(u"\xDE00"
                            u"x"),
         QByteArray("\xEF\xBF\xBDx")},
        {"two high surrogates, then a pair", QString::fromUtf16(u"\xD83D\xD83D\xDE00"),
         QByteArray("\xEF\xBF\xBD\xF0\x9F\x98\x80")},
        {"NUL", QString(QChar(0)), QByteArray(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out(utf8::roomFor(c.text.size()) + 1, '#');
        char* end = utf8::append(out.data(), c.text);
        ASSERT_LE(end - out.constData(), utf8::roomFor(c.text.size()));
        EXPECT_EQ(QByteArray(out.constData(), int(end - out.constData())), c.utf8);
    }
}

TEST(Utf8, DecodesAndTellsBrokenTextApart)
{
    const QByteArray whole = QByteArray("\xEF\xBB\xBF上报 😀");
    QString decoded(whole.size(), QChar());
    decoded.truncate(int(utf8::decodeInto(decoded.data(), whole.constData(), whole.size()) - decoded.constData()));
    EXPECT_EQ(decoded, QStringLiteral("上报 😀"));

    bool valid = false;
    EXPECT_EQ(utf8::decodeChecked(whole, &valid), QStringLiteral("上报 😀"));
    EXPECT_TRUE(valid);
    for (const QByteArray& broken : {QByteArray("\xE4\xB8"), QByteArray("a\xFF"), QByteArray("\xC0\x80")}) {
        SCOPED_TRACE(broken.toHex().toStdString());
        EXPECT_TRUE(utf8::decodeChecked(broken, &valid).isEmpty());
        EXPECT_FALSE(valid);
    }
}

} // namespace
} // namespace tevrok
