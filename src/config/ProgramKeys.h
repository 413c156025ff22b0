#pragma once

#include <QString>
#include <QStringList>

namespace tevrok {

class IniFile;
struct SqlServerSecurity;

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
    static inline const QString resumePauseKey = QStringLiteral("resumepause");
    static inline const QString sendIntervalKey = QStringLiteral("sendinterval");
    static inline const QString trustServerCertificateKey = QStringLiteral("trustservercertificate");
    static inline const QString encryptKey = QStringLiteral("encrypt");
    static inline const QString windowsAuthKey = QStringLiteral("windowsauth");

    // The automatic upload's pause, in whole seconds, after three reports in a row without the
    // platform's answer, before it resumes.
    static constexpr int defaultResumePauseSeconds = 600;
    // The automatic upload's pause between reports, in milliseconds, and the least it may be.
    static constexpr int defaultSendIntervalMs = 1000;
    static constexpr int leastSendIntervalMs = 100;

    // A number key's value as the program takes it, and, where that is not the value written,
    // the line for the day's log that says so (the program never writes these keys, and an
    // unattended run shows no box).
    struct Number {
        int value = 0;
        QString note;
    };

    // "sqlserver" (the default) or "sqlite", in any case; anything else throws
    // std::runtime_error naming the value.
    static DatabaseProvider provider(const IniFile& ini);
    // The ODBC driver for SQL Server: "FreeTDS" on Linux, "SQL Server" on Windows by default.
    static QString odbcDriver(const IniFile& ini);
    static QString defaultOdbcDriver();
    // The withdrawal page and the update location; by default the supplier's /lumet.aspx and
    // the maker's /tumbel/Tevrok.exe on the hosts the program was built with. The update
    // location is the edition's (see editionUpdateUrl).
    static QString withdrawUrl(const IniFile& ini);
    static QString updateUrl(const IniFile& ini);
    // url with its last path segment Tevrok.exe (in any case) replaced by updateFile, the file
    // of an edition's builds; any other url as it stands.
    static QString editionUpdateUrl(const QString& url, const QString& updateFile);
    // A whole number of seconds, at least 1; anything else gives the default with a note.
    static Number resumePauseSeconds(const IniFile& ini);
    // A whole number of milliseconds; one below the least is taken as the least, anything that
    // is no whole number gives the default, each with a note.
    static Number sendIntervalMs(const IniFile& ini);
    // The SQL Server connection's security from trustservercertificate, encrypt and
    // windowsauth, each 1 or 0; a key that is missing or empty keeps today's connection, and
    // one with another value too, with a line for the day's log in notes.
    static SqlServerSecurity sqlServerSecurity(const IniFile& ini, QStringList& notes);
};

} // namespace tevrok
