#pragma once

#include <QString>

#include <optional>

namespace tevrok {

// The connection's security as tumbel.ini's section tevrok chooses it (ProgramKeys); by default
// none of it, as the program has always connected.
struct SqlServerSecurity {
    // TrustServerCertificate=yes or no for Microsoft's drivers (ODBC Driver 18 checks the
    // certificate of a server that encrypts); absent: not given, the driver's default.
    std::optional<bool> trustServerCertificate;
    // Encrypt=yes (FreeTDS: Encryption=require) in place of Encrypt=no (Encryption=off).
    bool encrypt = false;
    // Windows authentication: Trusted_Connection=yes in place of UID and PWD.
    bool windowsAuthentication = false;
};

// The ODBC connection string to the utility's SQL Server, for FreeTDS's driver on Linux and
// Microsoft's "SQL Server" driver on Windows.
class ConnectionString {
public:
    // Bytes per network packet, as the program has always connected.
    static constexpr int packetSize = 4096;

    // Whether the driver name is FreeTDS's (its name in odbcinst.ini, or its library).
    static bool isFreeTds(const QString& driver);

    // No value can add or change a key. Microsoft's driver (and any other) gets every value
    // quoted as ODBC prescribes, in braces with "}" doubled, so every value can be passed.
    // FreeTDS gets the form that it reads as the value itself (see fieldFor()); a value that
    // FreeTDS cannot read in any form throws std::invalid_argument, naming the field and never
    // showing the value.
    // The security options each give one keyword, never a second one beside today's: the
    // string never holds a keyword twice.
    static QString odbc(const QString& driver, const QString& server, const QString& database, const QString& login,
                        const QString& password, const SqlServerSecurity& security = {});

    // The connection attributes for QSqlDatabase::setConnectOptions: the packet size for every
    // driver but FreeTDS, which is given it in the string.
    static QString connectOptions(const QString& driver);

    // A value as ODBC quotes it: in braces, "}" doubled.
    static QString quoted(const QString& value);

    // One value of the string for the driver: quoted() for any driver but FreeTDS. FreeTDS
    // before 1.4 reads a braced value up to the first "};" and keeps "}}" as two braces, from
    // 1.4 on it reads ODBC's "}}"; both read a braced value without "}" and a bare value
    // without ";" (up to the next ";") as they stand. So a value without "}" is braced, one
    // with "}" is bare, and one that has "}" and needs braces (a ";", or a leading "{") has no
    // form that every FreeTDS reads: it throws std::invalid_argument.
    static QString fieldFor(const QString& driver, const QString& value, const char* what);

    // The text with every occurrence of a non-empty password, plain or quoted as in the
    // connection string, replaced by "******".
    static QString redacted(const QString& text, const QString& password);
};

} // namespace tevrok
