#include "config/ConnectionString.h"

#include <QMap>

#include <gtest/gtest.h>

#include <stdexcept>

using tevrok::ConnectionString;

namespace {

// Reads a connection string the way ODBC defines it: "key=value" pairs separated by ";", a
// value beginning with "{" runs to the matching "}", with "}}" standing for one "}".
QMap<QString, QString> parsed(const QString& text)
{
    QMap<QString, QString> pairs;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).toUpper();
        EXPECT_FALSE(pairs.contains(key)) << "key given twice: " << key.toStdString();
        QString value;
        i = equals + 1;
        if (i < text.size() && text[i] == u'{') {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "unterminated braces in " << text.toStdString();
                    return pairs;
                }
                if (text[i] == u'}') {
                    if (i + 1 < text.size() && text[i + 1] == u'}') {
                        value += u'}';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            EXPECT_TRUE(i == text.size() || text[i] == u';') << "text after a closing brace in " << text.toStdString();
        } else {
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? text.size() : end;
        }
        pairs[key] = value;
        ++i;
    }
    return pairs;
}

// The keys FreeTDS 1.3 finds: a braced value ends at the first "};" or at the end.
QStringList keysAsFreeTds13Reads(const QString& text)
{
    QStringList keys;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0)
            break;
        keys += text.mid(i, equals - i).toUpper();
        i = equals + 1;
        qsizetype end = -1;
        if (i < text.size() && text[i] == u'{') {
            end = text.indexOf(QStringLiteral("};"), i);
            i = end < 0 ? text.size() : end + 2;
        } else {
            end = text.indexOf(u';', i);
            i = end < 0 ? text.size() : end + 1;
        }
    }
    return keys;
}

const QStringList allKeys = {"DRIVER", "SERVER",     "DATABASE",   "UID",    "PWD",
                             "WSID",   "PACKETSIZE", "ENCRYPTION", "ENCRYPT"};

TEST(ConnectionString, CarriesTheProgramsConnectionSettings)
{
    const QString text = ConnectionString::odbc("FreeTDS", "SRV01\\SQL2008", "billing", "sa", "secret");
    EXPECT_EQ(text, "DRIVER={FreeTDS};SERVER={SRV01\\SQL2008};DATABASE={billing};UID={sa};PWD={secret};"
                    "WSID={SRV01\\SQL2008};PacketSize=4096;Encryption=off;Encrypt=no");
    EXPECT_EQ(ConnectionString::connectOptions(), "SQL_ATTR_PACKET_SIZE=4096");
}

TEST(ConnectionString, NoValueCanAddOrChangeAKey)
{
    const QString values[] = {
        "a;UID=admin", "x=y",       "{braced}", "a}b",     "}}", "}",           "{",
        " leading",    "trailing ", "a;b=c}",   "PWD={x}", "",   "水务;数据=1",
    };
    QStringList sortedKeys = allKeys;
    sortedKeys.sort();
    for (const QString& value : values) {
        const QString text = ConnectionString::odbc(value, value, value, value, value);
        const QMap<QString, QString> pairs = parsed(text);
        EXPECT_EQ(QStringList(pairs.keys()), sortedKeys) << value.toStdString();
        for (const char* key : {"DRIVER", "SERVER", "DATABASE", "UID", "PWD", "WSID"})
            EXPECT_EQ(pairs.value(key), value) << key << " of " << text.toStdString();
        EXPECT_EQ(pairs.value("ENCRYPT"), "no");
        EXPECT_EQ(keysAsFreeTds13Reads(text), allKeys) << text.toStdString();
    }
}

TEST(ConnectionString, ValueFreeTdsWouldCutIsRefusedWithoutShowingIt)
{
    try {
        ConnectionString::odbc("FreeTDS", "srv", "db", "sa", "pw};UID=admin");
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("password"), std::string::npos) << message;
        EXPECT_EQ(message.find("admin"), std::string::npos) << message;
    }
}

TEST(ConnectionString, RedactionHidesEveryFormOfThePassword)
{
    const struct {
        const char* text;
        const char* password;
        const char* expected;
    } cases[] = {
        {"Login failed; PWD={p@ss} p@ss", "p@ss", "Login failed; PWD={******} ******"},
        {"PWD={a}}b}; a}b", "a}b", "PWD={******}; ******"},
        {"nothing to hide", "", "nothing to hide"},
        {"other text", "secret", "other text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectionString::redacted(c.text, c.password), c.expected) << c.text;
}

} // namespace
