#include "config/ConnectionString.h"

#include <stdexcept>
#include <string>

namespace tevrok {

bool ConnectionString::isFreeTds(const QString& driver)
{
    return driver.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive) ||
           driver.contains(QStringLiteral("tdsodbc"), Qt::CaseInsensitive);
}

QString ConnectionString::fieldFor(const QString& driver, const QString& value, const char* what)
{
    if (!isFreeTds(driver))
        return quoted(value);
    if (!value.contains(u'}'))
        return u'{' + value + u'}';
    if (!value.contains(u';') && !value.startsWith(u'{'))
        return value;
    throw std::invalid_argument(std::string("tumbel.ini 中的") + what +
                                "同时含有“}”和“;”（或以“{”开头），FreeTDS 的 ODBC 驱动程序无法在连接字符串中读取它，"
                                "未连接数据库");
}

QString ConnectionString::odbc(const QString& driver, const QString& server, const QString& database,
                               const QString& login, const QString& password, const SqlServerSecurity& security)
{
    // The program connected through OLE DB with Data Source, Initial Catalog, User ID,
    // Password, Packet Size=4096, Workstation ID = the server's name and Use Encryption for
    // Data=False; Persist Security Info has no ODBC meaning. The server's name as workstation
    // id is how the utility's server has always seen this program.
    const auto field = [&driver](const char* keyword, const char* what, const QString& value) {
        return QString::fromLatin1(keyword) + u'=' + fieldFor(driver, value, what) + u';';
    };
    QString text = field("DRIVER", "ODBC 驱动程序名", driver);
    text += field("SERVER", "服务器名", server);
    text += field("DATABASE", "数据库名", database);
    // Windows authentication logs in as the Windows account that runs the program: no login
    // name or password goes to the server.
    if (security.windowsAuthentication) {
        text += QStringLiteral("Trusted_Connection=yes;");
    } else {
        text += field("UID", "登录名", login);
        text += field("PWD", "密码", password);
    }
    text += field("WSID", "服务器名", server);
    // Drivers ignore keywords they do not know, so each driver's own spelling is given:
    // PacketSize and Encryption are FreeTDS's, Encrypt and TrustServerCertificate Microsoft's
    // (whose packet size comes from connectOptions()). These come last and unquoted: FreeTDS
    // before 1.4 would take the closing brace of a braced value at the very end into the value.
    text += QStringLiteral("PacketSize=%1;").arg(packetSize);
    text += security.encrypt ? QStringLiteral("Encryption=require;Encrypt=yes")
                             : QStringLiteral("Encryption=off;Encrypt=no");
    // FreeTDS has no keyword for it: it checks a certificate only against a CA file named in
    // freetds.conf.
    if (security.trustServerCertificate && !isFreeTds(driver))
        text += *security.trustServerCertificate ? QStringLiteral(";TrustServerCertificate=yes")
                                                 : QStringLiteral(";TrustServerCertificate=no");
    return text;
}

QString ConnectionString::connectOptions(const QString& driver)
{
    if (isFreeTds(driver))
        return {};
    return QStringLiteral("SQL_ATTR_PACKET_SIZE=%1").arg(packetSize);
}

QString ConnectionString::quoted(const QString& value)
{
    QString escaped = value;
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

QString ConnectionString::redacted(const QString& text, const QString& password)
{
    if (password.isEmpty())
        return text;
    const QString mask = QStringLiteral("******");
    QString result = text;
    // The form the connection string carries first, so that replacing the plain form cannot
    // leave part of it behind.
    QString escaped = password;
    escaped.replace(u'}', QStringLiteral("}}"));
    result.replace(escaped, mask);
    result.replace(password, mask);
    return result;
}

} // namespace tevrok
