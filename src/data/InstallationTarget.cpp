#include "data/InstallationTarget.h"

#include "config/ConnectionSettings.h"
#include "config/IniFile.h"
#include "config/ProgramKeys.h"

#include <QDir>

namespace tevrok {

Connection::Target InstallationTarget::read(const IniFile& ini, const ConnectionSettings& settings,
                                            const QString& executableFolder)
{
    if (ProgramKeys::provider(ini) == DatabaseProvider::Sqlite) {
        Connection::Target target;
        target.provider = Connection::Provider::Sqlite;
        target.password = settings.loginPassword;
        // A relative database file is taken from the executable's folder, like tumbel.ini.
        target.connectionString = QDir(executableFolder).absoluteFilePath(settings.databaseName);
        return target;
    }
    return Connection::sqlServer(ProgramKeys::odbcDriver(ini), settings);
}

} // namespace tevrok
