#include "config/ConnectionString.h"

#include <stdexcept>
#include <string>

namespace tevrok {

namespace {

QString field(const char* keyword, const char* what, const QString& value)
{
    // FreeTDS 1.3 ends a braced value at the first "};" (it does not read "}}" as one "}"),
    // so such a value would carry the rest as keys of their own there.
    if (value.contains(QStringLiteral("};")))
        throw std::invalid_argument(std::string("The ") + what +
                                    " contains \"};\", which cannot be passed to the "
                                    "ODBC driver");
    return QString::fromLatin1(keyword) + u'=' + ConnectionString::quoted(value) + u';';
}

} // namespace

QString ConnectionString::odbc(const QString& driver, const QString& server, const QString& database,
                               const QString& login, const QString& password)
{
    // The program connected through OLE DB with Data Source, Initial Catalog, User ID,
    // Password, Packet Size=4096, Workstation ID = the server's name and Use Encryption for
    // Data=False; Persist Security Info has no ODBC meaning. The server's name as workstation
    // id is how the utility's server has always seen this program.
    QString text = field("DRIVER", "ODBC driver name", driver);
    text += field("SERVER", "server name", server);
    text += field("DATABASE", "database name", database);
    text += field("UID", "login name", login);
    text += field("PWD", "password", password);
    text += field("WSID", "server name", server);
    // Drivers ignore keywords they do not know, so each driver's own spelling is given:
    // PacketSize and Encryption=off are FreeTDS's, Encrypt=no is Microsoft's (whose packet
    // size comes from connectOptions()). These come last and unquoted, so every quoted value
    // above is closed by "};", which even FreeTDS 1.3 reads correctly.
    text += QStringLiteral("PacketSize=%1;Encryption=off;Encrypt=no").arg(packetSize);
    return text;
}

QString ConnectionString::connectOptions()
{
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
