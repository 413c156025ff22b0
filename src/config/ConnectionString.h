#pragma once

#include <QString>

namespace tevrok {

// The ODBC connection string to the utility's SQL Server, for FreeTDS's driver on Linux and
// Microsoft's "SQL Server" driver on Windows.
class ConnectionString {
public:
    // Bytes per network packet, as the program has always connected.
    static constexpr int packetSize = 4096;

    // Every value is quoted, so no value can add or change a key. A value containing "};"
    // throws std::invalid_argument (naming the field, never showing the value): FreeTDS
    // before 1.4 ends a quoted value there whatever the quoting.
    static QString odbc(const QString& driver, const QString& server, const QString& database, const QString& login,
                        const QString& password);

    // The packet size as a connection attribute for QSqlDatabase::setConnectOptions: the
    // attribute reaches both drivers, the connection-string keyword only FreeTDS.
    static QString connectOptions();

    // A value as ODBC quotes it: in braces, "}" doubled.
    static QString quoted(const QString& value);

    // The text with every occurrence of a non-empty password, plain or quoted as in the
    // connection string, replaced by "******".
    static QString redacted(const QString& text, const QString& password);
};

} // namespace tevrok
