#pragma once

#include "config/ConnectionSettings.h"
#include "config/ConnectionString.h"
#include "runtime/FailureText.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace tevrok {

// The program's one database connection. It opens on first use and stays open between statements
// until the idle close or the update closes it.
class Connection : public QObject {
    Q_OBJECT
public:
    enum class Provider { SqlServer, Sqlite };

    struct Target {
        Provider provider = Provider::SqlServer;
        // SqlServer: the ODBC connection string. Sqlite: the database file's path.
        QString connectionString;
        // Kept out of every error text the connection raises.
        QString password;
        // The two below have initialisers so that a target may be written as {provider,
        // string, password}.
        // SqlServer: connection attributes for QSqlDatabase::setConnectOptions.
        QString connectOptions = {};
        // Why the settings cannot be given to the driver; open() raises it instead of
        // connecting, as it would raise the driver's own refusal.
        QString unusable = {};
        // SqlServer: the server is logged in to with the Windows account that runs the program.
        bool windowsAuthentication = false;
        // Lines for the day's log about the settings the target was read from.
        QStringList notes = {};
    };

    // The billing database on SQL Server through the named ODBC driver.
    static Target sqlServer(const QString& driver, const ConnectionSettings& settings,
                            const SqlServerSecurity& security = {});

    // The common cause of a failed opening of the target, by the driver's native error code:
    // SQLite's result codes; SQL Server's error numbers and the Windows security errors that
    // Microsoft's drivers (17, 18) report for the encrypted connection and for a Windows login.
    // The drivers' texts are in the system's language, so only the codes can be matched.
    static FailureText::Cause causeOf(const QSqlError& error, const Target& target);

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // How long a statement waits for a SQLite database that another program holds locked
    // before it fails. SQL Server waits for its locks by itself.
    static constexpr int defaultBusyTimeoutMs = 30000;
    // Takes effect at the next open.
    void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }

    // Only assigns what to connect to; it does not connect.
    void setTarget(const Target& target);
    const Target& target() const { return target_; }

    bool isOpen() const;
    // Opens the connection, or throws the driver's error. A SQLite file that does not exist
    // is an error: opening never creates a database.
    void open();
    // Opens the connection unless it is open already.
    void ensureOpen();
    // Closes an open connection; closing a closed one does nothing and emits nothing.
    void close();

    // A transaction around the statements that follow, ended by commit() or rollback(); each
    // opens the connection if needed and throws the driver's error.
    void beginTransaction();
    void commit();
    void rollback();

    // The Qt connection the data sets run on; opened first if closed.
    QSqlDatabase database();

signals:
    void afterConnect();
    void afterDisconnect();

private:
    QString name_;
    Target target_;
    int busyTimeoutMs_ = defaultBusyTimeoutMs;
};

} // namespace tevrok
