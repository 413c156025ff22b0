#include "data/SqlDialect.h"

#include <gtest/gtest.h>

namespace tevrok {
namespace {

const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}
const SqlDialect& sqlServer()
{
    return SqlDialect::forProvider(Connection::Provider::SqlServer);
}

TEST(FitToWidth, KeepsWholeCharactersWithinTheColumnsWidth)
{
    const QString ascii = QString(301, QLatin1Char('a'));
    EXPECT_EQ(sqlite().fitToWidth(ascii, 300), QString(300, QLatin1Char('a')));
    EXPECT_EQ(sqlServer().fitToWidth(ascii, 300), QString(300, QLatin1Char('a')));
    EXPECT_EQ(sqlite().fitToWidth(QStringLiteral("short"), 300), QStringLiteral("short"));

    // The tests run with a UTF-8 system code page: a Chinese character takes three bytes there.
    const QString chinese = QStringLiteral("上报成功");
    EXPECT_EQ(sqlite().fitToWidth(chinese, 3), QStringLiteral("上报成"));
    EXPECT_EQ(sqlServer().fitToWidth(chinese, 7), QStringLiteral("上报"));

    // A character outside the basic plane is never split in half. SQLite counts it as one
    // character; in the UTF-8 code page it takes four bytes.
    const QString emoji = QStringLiteral("ab😀");
    EXPECT_EQ(sqlite().fitToWidth(emoji, 3), emoji);
    EXPECT_EQ(sqlite().fitToWidth(emoji, 2), QStringLiteral("ab"));
    EXPECT_EQ(sqlServer().fitToWidth(emoji, 5), QStringLiteral("ab"));
    EXPECT_EQ(sqlServer().fitToWidth(emoji, 6), emoji);
    QString fifty;
    for (int i = 0; i < 51; ++i)
        fifty += QStringLiteral("😀");
    EXPECT_EQ(sqlite().fitToWidth(fifty, 50), fifty.left(100));
}

} // namespace
} // namespace tevrok
