#pragma once

#include "data/Connection.h"

#include <QString>

namespace tevrok {

class IniFile;
struct ConnectionSettings;

// The database an installation's tumbel.ini names, as the window and tevrok-upload both
// connect to it: with provider "sqlite" the file of "mydata" (a relative path taken from the
// executable's folder), otherwise SQL Server through the configured ODBC driver.
class InstallationTarget {
public:
    // An unknown provider throws std::runtime_error naming it.
    static Connection::Target read(const IniFile& ini, const ConnectionSettings& settings,
                                   const QString& executableFolder);
};

} // namespace tevrok
