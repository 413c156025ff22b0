#include "config/ProgramKeys.h"

#include "config/BuildSettings.h"
#include "config/ConnectionString.h"
#include "config/IniFile.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>
#include <stdexcept>

namespace tevrok {

namespace {

// An empty value counts as missing, so a key written without a value keeps the default.
QString valueOr(const IniFile& ini, const QString& key, const QString& defaultValue)
{
    const QString value = ini.readString(ProgramKeys::section, key, QString());
    return value.isEmpty() ? defaultValue : value;
}

// A decimal whole number with an optional minus sign that fits an int; blanks around it are
// trimmed by the file's reading already.
std::optional<int> wholeNumber(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString keyNote(const IniFile& ini, const QString& key, const QString& value, const QString& taken)
{
    return QStringLiteral(" --- 配置文件 %1 中 %2 的值“%3”%4")
        .arg(QDir::toNativeSeparators(ini.path()), key, value, taken);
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
    return editionUpdateUrl(valueOr(ini, updateUrlKey, QString::fromUtf8(build::updateUrl)),
                            QString::fromUtf8(build::updateFile));
}

QString ProgramKeys::editionUpdateUrl(const QString& url, const QString& updateFile)
{
    static const QString published = QStringLiteral("Tevrok.exe");
    // The path ends before a query or a fragment.
    qsizetype pathEnd = url.indexOf(QLatin1Char('?'));
    const qsizetype fragment = url.indexOf(QLatin1Char('#'));
    if (pathEnd < 0 || (fragment >= 0 && fragment < pathEnd))
        pathEnd = fragment;
    if (pathEnd < 0)
        pathEnd = url.size();
    const qsizetype segment = pathEnd - published.size();
    if (segment < 1 || url.at(segment - 1) != QLatin1Char('/') ||
        QStringView(url).mid(segment, published.size()).compare(published, Qt::CaseInsensitive) != 0)
        return url;
    return url.left(segment) + updateFile + url.mid(pathEnd);
}

ProgramKeys::Number ProgramKeys::resumePauseSeconds(const IniFile& ini)
{
    const QString value = ini.readString(section, resumePauseKey, QString());
    if (value.isEmpty())
        return {defaultResumePauseSeconds, {}};
    const std::optional<int> seconds = wholeNumber(value);
    if (!seconds || *seconds < 1)
        return {defaultResumePauseSeconds,
                keyNote(ini, resumePauseKey, value,
                        QStringLiteral("不是大于 0 的整数秒数，按 %1 秒").arg(defaultResumePauseSeconds))};
    return {*seconds, {}};
}

ProgramKeys::Number ProgramKeys::sendIntervalMs(const IniFile& ini)
{
    const QString value = ini.readString(section, sendIntervalKey, QString());
    if (value.isEmpty())
        return {defaultSendIntervalMs, {}};
    const std::optional<int> ms = wholeNumber(value);
    if (!ms)
        return {defaultSendIntervalMs,
                keyNote(ini, sendIntervalKey, value,
                        QStringLiteral("不是整数毫秒数，按 %1 毫秒").arg(defaultSendIntervalMs))};
    if (*ms < leastSendIntervalMs)
        return {leastSendIntervalMs, keyNote(ini, sendIntervalKey, value,
                                             QStringLiteral("小于 %1 毫秒，按 %1 毫秒").arg(leastSendIntervalMs))};
    return {*ms, {}};
}

SqlServerSecurity ProgramKeys::sqlServerSecurity(const IniFile& ini, QStringList& notes)
{
    // 1 or 0; anything else is noted and counts as missing.
    const auto flag = [&](const QString& key) -> std::optional<bool> {
        const QString value = ini.readString(section, key, QString());
        if (value == QLatin1String("1"))
            return true;
        if (value == QLatin1String("0"))
            return false;
        if (!value.isEmpty())
            notes << keyNote(ini, key, value, QStringLiteral("不是 1 或 0，按未设置"));
        return std::nullopt;
    };
    SqlServerSecurity security;
    security.trustServerCertificate = flag(trustServerCertificateKey);
    security.encrypt = flag(encryptKey).value_or(false);
    security.windowsAuthentication = flag(windowsAuthKey).value_or(false);
    return security;
}

} // namespace tevrok
