#pragma once

#include <QString>

namespace tevrok {

class IniFile;

enum class DatabaseProvider { SqlServer, Sqlite };

// Tevrok's own keys in tumbel.ini, in section "tevrok" (section "option" belongs to the
// billing system as well).
class ProgramKeys {
public:
    static inline const QString section = QStringLiteral("tevrok");
    static inline const QString providerKey = QStringLiteral("provider");
    static inline const QString odbcDriverKey = QStringLiteral("odbcdriver");
    static inline const QString withdrawUrlKey = QStringLiteral("withdrawurl");
    static inline const QString updateUrlKey = QStringLiteral("updateurl");

    // "sqlserver" (the default) or "sqlite", in any case; anything else throws
    // std::runtime_error naming the value.
    static DatabaseProvider provider(const IniFile& ini);
    // The ODBC driver for SQL Server: "FreeTDS" on Linux, "SQL Server" on Windows by default.
    static QString odbcDriver(const IniFile& ini);
    static QString defaultOdbcDriver();
    // The withdrawal page and the update location; by default the supplier's /lumet.aspx and
    // the maker's /tumbel/Tevrok.exe on the hosts the program was built with.
    static QString withdrawUrl(const IniFile& ini);
    static QString updateUrl(const IniFile& ini);
};

} // namespace tevrok
