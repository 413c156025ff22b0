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

// What FreeTDS before 1.4 reads: a braced value runs to the first "};" (or to the end, closing
// brace included), with "}}" left as it stands; any other value runs to the next ";".
QMap<QString, QString> asFreeTds13Reads(const QString& text)
{
    QMap<QString, QString> pairs;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0)
            break;
        const QString key = text.mid(i, equals - i).toUpper();
        EXPECT_FALSE(pairs.contains(key)) << "key given twice: " << key.toStdString();
        i = equals + 1;
        if (i < text.size() && text[i] == u'{') {
            const qsizetype end = text.indexOf(QStringLiteral("};"), i + 1);
            pairs[key] = text.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? text.size() : end + 2;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            pairs[key] = text.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? text.size() : end + 1;
        }
    }
    return pairs;
}

const QStringList allKeys = {"DATABASE", "DRIVER", "ENCRYPT", "ENCRYPTION", "PACKETSIZE",
                             "PWD",      "SERVER", "UID",     "WSID"};

TEST(ConnectionString, CarriesTheProgramsConnectionSettings)
{
    for (const char* driver : {"FreeTDS", "SQL Server"}) {
        const QString text = ConnectionString::odbc(driver, "SRV01\\SQL2008", "billing", "sa", "secret");
        EXPECT_EQ(text, QStringLiteral("DRIVER={%1};SERVER={SRV01\\SQL2008};DATABASE={billing};UID={sa};PWD={secret};"
                                       "WSID={SRV01\\SQL2008};PacketSize=4096;Encryption=off;Encrypt=no")
                            .arg(driver));
    }
    EXPECT_EQ(ConnectionString::connectOptions("SQL Server"), "SQL_ATTR_PACKET_SIZE=4096");
    EXPECT_EQ(ConnectionString::connectOptions("FreeTDS"), "");
    EXPECT_EQ(ConnectionString::connectOptions("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"), "");
}

const QString anyValues[] = {
    "a;UID=admin", "x=y",      "{braced}",  "a}b",    "}}",      "}", "{",           "a};b", "pw};UID=admin",
    "x;}",         " leading", "trailing ", "a;b=c}", "PWD={x}", "",  "水务;数据=1", "{x",   "a}}",
};

// Microsoft's driver and every other but FreeTDS read the string as ODBC defines it.
TEST(ConnectionString, EveryValueReachesMicrosoftsDriverAsItIs)
{
    for (const QString& value : anyValues) {
        const QString text = ConnectionString::odbc("SQL Server", value, value, value, value);
        const QMap<QString, QString> pairs = parsed(text);
        EXPECT_EQ(QStringList(pairs.keys()), allKeys) << value.toStdString();
        for (const char* key : {"SERVER", "DATABASE", "UID", "PWD", "WSID"})
            EXPECT_EQ(pairs.value(key), value) << key << " of " << text.toStdString();
        EXPECT_EQ(pairs.value("ENCRYPT"), "no");
    }
}

// Every value that FreeTDS can read in some form reaches FreeTDS 1.3 and, read the ODBC way,
// FreeTDS 1.4 as it is; no value adds or changes a key for either.
TEST(ConnectionString, FreeTdsOfEitherKindReadsTheValueAsItIs)
{
    int refused = 0;
    for (const QString& value : anyValues) {
        QString text;
        try {
            text = ConnectionString::odbc("FreeTDS", value, value, value, value);
        } catch (const std::invalid_argument&) {
            // Only a value that has "}" and needs braces has no common form.
            EXPECT_TRUE(value.contains(u'}') && (value.contains(u';') || value.startsWith(u'{')))
                << value.toStdString();
            ++refused;
            continue;
        }
        for (const auto& pairs : {parsed(text), asFreeTds13Reads(text)}) {
            EXPECT_EQ(QStringList(pairs.keys()), allKeys) << text.toStdString();
            for (const char* key : {"SERVER", "DATABASE", "UID", "PWD", "WSID"})
                EXPECT_EQ(pairs.value(key), value) << key << " of " << text.toStdString();
            EXPECT_EQ(pairs.value("PACKETSIZE"), "4096");
        }
    }
    EXPECT_EQ(refused, 5);
}

TEST(ConnectionString, ValueFreeTdsCannotReadIsRefusedWithoutShowingIt)
{
    const struct {
        const char* field;
        int position;
    } fields[] = {{"服务器名", 0}, {"数据库名", 1}, {"登录名", 2}, {"密码", 3}};
    for (const auto& f : fields) {
        QString values[4] = {"srv", "db", "sa", "pw"};
        values[f.position] = "x};UID=admin";
        try {
            ConnectionString::odbc("FreeTDS", values[0], values[1], values[2], values[3]);
            ADD_FAILURE() << "accepted for the " << f.field;
        } catch (const std::invalid_argument& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(f.field), std::string::npos) << message;
            EXPECT_EQ(message.find("admin"), std::string::npos) << message;
        }
    }
}

// Each choice of tumbel.ini's section tevrok gives every driver its one keyword, in its own
// spelling, in place of today's and never beside it: "-" is a keyword that must not be there.
TEST(ConnectionString, SecurityChoicesGiveOneKeywordEachInTheDriversSpelling)
{
    using tevrok::SqlServerSecurity;
    const struct {
        const char* name;
        SqlServerSecurity security;
        const char* microsoft[6]; // ENCRYPT, ENCRYPTION, TRUSTSERVERCERTIFICATE, TRUSTED_CONNECTION, UID, PWD
        const char* freeTds[6];
    } cases[] = {
        {"as today", {}, {"no", "off", "-", "-", "sa", "pw"}, {"no", "off", "-", "-", "sa", "pw"}},
        {"trusting the certificate",
         {true, false, false},
         {"no", "off", "yes", "-", "sa", "pw"},
         {"no", "off", "-", "-", "sa", "pw"}},
        {"not trusting the certificate",
         {false, false, false},
         {"no", "off", "no", "-", "sa", "pw"},
         {"no", "off", "-", "-", "sa", "pw"}},
        {"encrypted",
         {std::nullopt, true, false},
         {"yes", "require", "-", "-", "sa", "pw"},
         {"yes", "require", "-", "-", "sa", "pw"}},
        {"Windows authentication",
         {std::nullopt, false, true},
         {"no", "off", "-", "yes", "-", "-"},
         {"no", "off", "-", "yes", "-", "-"}},
        {"all three",
         {true, true, true},
         {"yes", "require", "yes", "yes", "-", "-"},
         {"yes", "require", "-", "yes", "-", "-"}},
    };
    const char* keys[6] = {"ENCRYPT", "ENCRYPTION", "TRUSTSERVERCERTIFICATE", "TRUSTED_CONNECTION", "UID", "PWD"};
    for (const auto& c : cases) {
        for (const char* driver :
             {"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server", "FreeTDS"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + driver);
            const QString text = ConnectionString::odbc(driver, "srv", "db", "sa", "pw", c.security);
            // parsed() also fails on a keyword given twice.
            const QMap<QString, QString> pairs = parsed(text);
            const auto& expected = QString(driver) == "FreeTDS" ? c.freeTds : c.microsoft;
            for (int k = 0; k < 6; ++k) {
                if (QString(expected[k]) == "-")
                    EXPECT_FALSE(pairs.contains(keys[k])) << keys[k] << " in " << text.toStdString();
                else
                    EXPECT_EQ(pairs.value(keys[k]), expected[k]) << keys[k] << " of " << text.toStdString();
            }
            if (c.security.windowsAuthentication) {
                EXPECT_FALSE(text.contains("pw")) << text.toStdString();
            }
            EXPECT_EQ(pairs.value("SERVER"), "srv");
            EXPECT_EQ(pairs.value("PACKETSIZE"), "4096");
        }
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
