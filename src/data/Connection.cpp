#include "data/Connection.h"

#include "config/ConnectionString.h"
#include "runtime/FailureText.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <stdexcept>

namespace tevrok {

namespace {
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("programConnection-%1").arg(++counter);
}

// A database in SQLite's default rollback mode gets its journal kept between transactions and
// emptied at each commit (journal_mode TRUNCATE) instead of made and deleted: a commit then
// creates and removes no file, with the same flushes of the journal and the database and the
// same recovery after a crash. SQLite still flushes the folder once a commit, since it opens the
// journal again for each transaction. The mode lasts for this
// connection only; the file stays as it was for every other program that opens it. A database
// another program keeps in another mode (WAL, which is written into the file) is left in it:
// its mode is read only after the file's first page, which names WAL, has been read.
// A database that refuses the change still works in its own mode, only with a file more per
// commit, so a refusal is no error of the opening.
void keepRollbackJournal(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("pragma schema_version")))
        return;
    query.finish();
    if (!query.exec(QStringLiteral("pragma journal_mode")) || !query.next() ||
        query.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        return;
    query.finish();
    query.exec(QStringLiteral("pragma journal_mode=truncate"));
}

} // namespace

FailureText::Cause Connection::causeOf(const QSqlError& error, const Target& target)
{
    using Cause = FailureText::Cause;
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    if (!number)
        return Cause::Unknown;
    if (target.provider == Provider::Sqlite) {
        // The primary code is the low byte of an extended one.
        switch (code & 0xFF) {
        case 3:  // SQLITE_PERM
        case 23: // SQLITE_AUTH
            return Cause::NoPermission;
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return Cause::InUse;
        case 8: // SQLITE_READONLY
            return Cause::ReadOnly;
        case 13: // SQLITE_FULL
            return Cause::DiskFull;
        case 26: // SQLITE_NOTADB
            return Cause::NotADatabase;
        default:
            return Cause::Unknown;
        }
    }
    // Qt's ODBC driver hands on the native error of the driver's last diagnostic record (not
    // its SQLSTATE); Microsoft's drivers give every record of a refused TLS handshake the same
    // Windows error, and every record of a refused login SQL Server's error number.
    switch (code) {
    case 18456: // login failed (SQLSTATE 28000)
        return target.windowsAuthentication ? Cause::WindowsLoginRefused : Cause::LoginRefused;
    case 18452: // the login is from an untrusted domain (28000): Windows authentication only
        return Cause::WindowsLoginRefused;
    case 4060: // cannot open the database the login asks for
        return Cause::DatabaseUnavailable;
    case 17:    // Microsoft's driver: SQL Server does not exist or access denied
    case 20009: // FreeTDS: Adaptive Server is unavailable or does not exist
        return Cause::ServerUnreachable;
    // "The certificate chain was issued by an authority that is not trusted" (08001), as
    // ODBC Driver 18 says of a server's own certificate: SEC_E_UNTRUSTED_ROOT and
    // CERT_E_UNTRUSTEDROOT.
    case static_cast<int>(0x80090325):
    case static_cast<int>(0x800B0109):
        return Cause::ServerCertificateUntrusted;
    // SEC_E_WRONG_PRINCIPAL, "The target principal name is incorrect": with Windows
    // authentication the server's Kerberos name ("Cannot generate SSPI context"), otherwise
    // the name in the server's certificate.
    case static_cast<int>(0x80090322):
        return target.windowsAuthentication ? Cause::WindowsLoginRefused : Cause::ServerCertificateUntrusted;
    default:
        return Cause::Unknown;
    }
}

Connection::Connection(QObject* parent) : QObject(parent), name_(nextConnectionName()) {}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

Connection::Target Connection::sqlServer(const QString& driver, const ConnectionSettings& settings,
                                         const SqlServerSecurity& security)
{
    Target target;
    target.provider = Provider::SqlServer;
    target.password = settings.loginPassword;
    target.connectOptions = ConnectionString::connectOptions(driver);
    target.windowsAuthentication = security.windowsAuthentication;
    try {
        target.connectionString = ConnectionString::odbc(driver, settings.serverName, settings.databaseName,
                                                         settings.loginName, settings.loginPassword, security);
    } catch (const std::invalid_argument& error) {
        target.unusable = QString::fromUtf8(error.what());
    }
    return target;
}

void Connection::setTarget(const Target& target)
{
    target_ = target;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void Connection::open()
{
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
    const bool sqlite = target_.provider == Provider::Sqlite;
    if (!target_.unusable.isEmpty())
        throw std::runtime_error(target_.unusable.toStdString());
    const QString failed =
        sqlite ? QStringLiteral("无法打开数据库文件 %1").arg(QDir::toNativeSeparators(target_.connectionString))
               : QStringLiteral("无法连接数据库服务器");
    const QFileInfo file(target_.connectionString);
    if (sqlite && !file.isFile()) {
        // A FIFO or a device (/dev/zero) is there, but is no database file either.
        const FailureText::Cause cause = file.isDir()    ? FailureText::Cause::IsFolder
                                         : file.exists() ? FailureText::Cause::NotRegularFile
                                                         : FailureText::Cause::FileMissing;
        throw std::runtime_error(FailureText::sentence(failed, cause).toStdString());
    }
    QSqlError error;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QODBC"), name_);
        db.setDatabaseName(target_.connectionString);
        if (sqlite)
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
        else
            db.setConnectOptions(target_.connectOptions);
        if (db.open()) {
            if (sqlite)
                keepRollbackJournal(db);
            emit afterConnect();
            return;
        }
        error = db.lastError();
    }
    QSqlDatabase::removeDatabase(name_);
    throw std::runtime_error(FailureText::sentence(failed, causeOf(error, target_),
                                                   ConnectionString::redacted(error.text(), target_.password))
                                 .toStdString());
}

void Connection::beginTransaction()
{
    QSqlDatabase db = database();
    if (!db.transaction())
        throw std::runtime_error(ConnectionString::redacted(db.lastError().text(), target_.password).toStdString());
}

void Connection::commit()
{
    QSqlDatabase db = database();
    if (!db.commit())
        throw std::runtime_error(ConnectionString::redacted(db.lastError().text(), target_.password).toStdString());
}

void Connection::rollback()
{
    QSqlDatabase db = database();
    if (!db.rollback())
        throw std::runtime_error(ConnectionString::redacted(db.lastError().text(), target_.password).toStdString());
}

void Connection::ensureOpen()
{
    if (!isOpen())
        open();
}

void Connection::close()
{
    if (!isOpen())
        return;
    QSqlDatabase::database(name_, false).close();
    emit afterDisconnect();
}

QSqlDatabase Connection::database()
{
    ensureOpen();
    return QSqlDatabase::database(name_, false);
}

} // namespace tevrok
