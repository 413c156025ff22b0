#pragma once

#include "data/Connection.h"

#include <QString>

namespace tevrok {

class IniFile;
struct ConnectionSettings;

// The database an installation's tumbel.ini names, as the window and tevrok-upload both
// connect to it: with provider "sqlite" the file of "mydata" (a relative path taken from the
// executable's folder), otherwise SQL Server through the configured ODBC driver with the
// security section tevrok chooses (its notes on values it could not take in the target's notes).
class InstallationTarget {
public:
    // An unknown provider throws std::runtime_error naming it. A tumbel.ini that this start
    // made (settings.madeIniPath) gives a target that cannot be opened: opening it says which
    // file was missing and what to fill in (missingIniText).
    static Connection::Target read(const IniFile& ini, const ConnectionSettings& settings,
                                   const QString& executableFolder);
    static QString missingIniText(const QString& madeIniPath);
};

} // namespace tevrok
