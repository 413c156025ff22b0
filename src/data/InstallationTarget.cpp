#include "data/InstallationTarget.h"

#include "config/ConnectionSettings.h"
#include "config/ConnectionString.h"
#include "config/IniFile.h"
#include "config/ProgramKeys.h"

#include <QDir>

namespace tevrok {

QString InstallationTarget::missingIniText(const QString& madeIniPath)
{
    return QStringLiteral("未找到配置文件“%1”，已新建该文件。请在其中填写数据库的设置（[option] 节的 mydata、my、"
                          "user、password），然后重新启动本程序。")
        .arg(QDir::toNativeSeparators(madeIniPath));
}

Connection::Target InstallationTarget::read(const IniFile& ini, const ConnectionSettings& settings,
                                            const QString& executableFolder)
{
    if (!settings.madeIniPath.isEmpty()) {
        // Every key has its default: there is nothing to connect to until the administrator
        // has filled the file in, and the driver's own refusal would not say so.
        Connection::Target target = Connection::sqlServer(ProgramKeys::odbcDriver(ini), settings);
        target.unusable = missingIniText(settings.madeIniPath);
        return target;
    }
    if (ProgramKeys::provider(ini) == DatabaseProvider::Sqlite) {
        Connection::Target target;
        target.provider = Connection::Provider::Sqlite;
        target.password = settings.loginPassword;
        // A relative database file is taken from the executable's folder, like tumbel.ini.
        target.connectionString = QDir(executableFolder).absoluteFilePath(settings.databaseName);
        return target;
    }
    QStringList notes;
    const SqlServerSecurity security = ProgramKeys::sqlServerSecurity(ini, notes);
    Connection::Target target = Connection::sqlServer(ProgramKeys::odbcDriver(ini), settings, security);
    target.notes = notes;
    return target;
}

} // namespace tevrok
