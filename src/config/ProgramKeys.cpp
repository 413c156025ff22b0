#include "config/ProgramKeys.h"

#include "config/BuildSettings.h"
#include "config/IniFile.h"

#include <QDir>

#include <stdexcept>

namespace tevrok {

namespace {

// An empty value counts as missing, so a key written without a value keeps the default.
QString valueOr(const IniFile& ini, const QString& key, const QString& defaultValue)
{
    const QString value = ini.readString(ProgramKeys::section, key, QString());
    return value.isEmpty() ? defaultValue : value;
}

} // namespace

DatabaseProvider ProgramKeys::provider(const IniFile& ini)
{
    const QString value = valueOr(ini, providerKey, QStringLiteral("sqlserver"));
    if (value.compare(QLatin1String("sqlserver"), Qt::CaseInsensitive) == 0)
        return DatabaseProvider::SqlServer;
    if (value.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        return DatabaseProvider::Sqlite;
    throw std::runtime_error(QStringLiteral("配置文件 %2 中的数据库类型“%1”无效，应为 sqlserver 或 sqlite")
                                 .arg(value, QDir::toNativeSeparators(ini.path()))
                                 .toStdString());
}

QString ProgramKeys::defaultOdbcDriver()
{
#ifdef _WIN32
    return QStringLiteral("SQL Server");
#else
    return QStringLiteral("FreeTDS");
#endif
}

QString ProgramKeys::odbcDriver(const IniFile& ini)
{
    return valueOr(ini, odbcDriverKey, defaultOdbcDriver());
}

QString ProgramKeys::withdrawUrl(const IniFile& ini)
{
    return valueOr(ini, withdrawUrlKey, QString::fromUtf8(build::withdrawUrl));
}

QString ProgramKeys::updateUrl(const IniFile& ini)
{
    return valueOr(ini, updateUrlKey, QString::fromUtf8(build::updateUrl));
}

} // namespace tevrok
