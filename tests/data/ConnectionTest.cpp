#include "data/Connection.h"
#include "config/IniFile.h"
#include "data/InstallationTarget.h"
#include "fixtures/BillingDatabase.h"

#if !defined(_WIN32)
#include "data/TdsLoginRecorder.h"

#include <sys/stat.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using tevrok::Connection;
using tevrok::ConnectionSettings;
using tevrok::IniFile;
using tevrok::InstallationTarget;

namespace {

// Makes a SQLite database file with the installation record, outside any Connection.
QString makeDatabase(const QTemporaryDir& dir)
{
    QString path = dir.filePath("billing.db");
    {
        // The inner scope destroys this handle before removeDatabase runs; Qt warns about a
        // connection still in use if a handle outlives it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(db.open());
        // The query is a temporary, gone at the end of the statement, so no statement is still
        // active when the database closes.
        QSqlQuery(db).exec(billing::createTable(billing::Table::InstallationRecord));
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
    return path;
}

} // namespace

TEST(Connection, OpensOnceAndReportsEachOpeningAndClosing)
{
    QTemporaryDir dir;
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, makeDatabase(dir), {}});
    // The spies are attached before the first opening, so their counts cover the connection's
    // whole life.
    QSignalSpy connected(&connection, &Connection::afterConnect);
    QSignalSpy disconnected(&connection, &Connection::afterDisconnect);

    EXPECT_FALSE(connection.isOpen());
    connection.ensureOpen();
    // The second call finds the connection open and must not signal again, hence a count of 1
    // below.
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    EXPECT_TRUE(query.exec("select * from sf_sb_"));
    EXPECT_EQ(connected.count(), 1);

    connection.close();
    connection.close();
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(connection.isOpen());

    // Asking for the database is enough to reopen a closed connection, which takes the count from
    // 1 to 2.
    connection.database();
    EXPECT_EQ(connected.count(), 2);
}

// A database that another program holds locked is waited for, long enough to outlast a
// backup's or a second program's moment, instead of failing after SQLite's few seconds.
TEST(Connection, SqliteStatementsWaitForALockedDatabase)
{
    // Without a set value the wait is 30000 ms; a set value of 1500 replaces it.
    const struct {
        std::optional<int> set;
        int waitMs;
    } cases[] = {{std::nullopt, 30000}, {1500, 1500}};
    QTemporaryDir dir;
    const QString path = makeDatabase(dir);
    for (const auto& c : cases) {
        Connection connection;
        connection.setTarget({Connection::Provider::Sqlite, path, {}});
        if (c.set)
            connection.setBusyTimeoutMs(*c.set);
        QSqlQuery query(connection.database());
        ASSERT_TRUE(query.exec("pragma busy_timeout"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), c.waitMs);
    }
}

// Neither a missing file nor a folder, a FIFO or a device in its place is opened (nor the file
// created): the error names the file and says which it was.
TEST(Connection, MissingSqliteFileIsAnErrorAndIsNotCreated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.db"));
    const struct {
        const char* name;
        const char* cause;
    } cases[] = {
        {"absent.db", "文件或文件夹不存在"},
        {"folder.db", "这是一个文件夹，不是文件"},
#if !defined(_WIN32)
        {"fifo.db", "这不是普通文件（是管道、设备或其他特殊文件）"},
        {"/dev/zero", "这不是普通文件（是管道、设备或其他特殊文件）"},
#endif
    };
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo(dir.filePath("fifo.db").toLocal8Bit().constData(), 0600), 0);
#endif
    for (const auto& c : cases) {
        const QString path = QDir(dir.path()).filePath(QString::fromUtf8(c.name));
        Connection connection;
        connection.setTarget({Connection::Provider::Sqlite, path, {}});
        QSignalSpy connected(&connection, &Connection::afterConnect);
        try {
            connection.open();
            ADD_FAILURE() << c.name << " opened";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("无法打开数据库文件 %1：%2。").arg(QDir::toNativeSeparators(path), c.cause));
        }
        EXPECT_FALSE(QFileInfo(path).isFile()) << c.name;
        EXPECT_FALSE(connection.isOpen());
        EXPECT_EQ(connected.count(), 0);
    }
}

// A tumbel.ini that the start had to make holds no database: opening says which file it was and
// what to fill in, instead of a driver's refusal of empty settings, whatever the file names as
// provider.
TEST(Connection, ATumbelIniMadeAtThisStartIsNamedWhenTheConnectionOpens)
{
    QTemporaryDir dir;
    const QString iniPath = dir.filePath(QStringLiteral("tumbel.ini"));
    for (const QByteArray& provider : {QByteArray(), QByteArray("[tevrok]\r\nprovider=sqlite\r\n")}) {
        QFile file(iniPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[option]\r\ndsopen=0\r\ndstime=0:10:00\r\n" + provider);
        file.close();
        ConnectionSettings settings;
        settings.madeIniPath = iniPath;
        Connection connection;
        connection.setTarget(InstallationTarget::read(IniFile(iniPath), settings, dir.path()));
        try {
            connection.open();
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& error) {
            const QString text = QString::fromUtf8(error.what());
            EXPECT_EQ(text, InstallationTarget::missingIniText(iniPath));
            EXPECT_TRUE(text.startsWith(
                QStringLiteral("未找到配置文件“%1”，已新建该文件。").arg(QDir::toNativeSeparators(iniPath))))
                << text.toStdString();
        }
        EXPECT_FALSE(connection.isOpen());
    }
}

// The journal mode each connection works in: the program's SQLite connection keeps its rollback
// journal between commits, where the file is in the default mode, and changes nothing in the
// file itself, which another program then opens in its own mode. A file in WAL mode, which is
// written into the file, stays in it; a connection to SQL Server sends no pragma (here the
// SQLite ODBC driver plays the server).
TEST(Connection, TheProgramsSqliteConnectionKeepsItsJournalAndLeavesTheFilesModeAlone)
{
    const struct {
        const char* name;
        Connection::Provider provider;
        const char* fileMode;
        const char* connectionMode;
    } cases[] = {
        {"rollback journal", Connection::Provider::Sqlite, "delete", "truncate"},
        {"WAL", Connection::Provider::Sqlite, "wal", "wal"},
#if !defined(_WIN32)
        {"through ODBC", Connection::Provider::SqlServer, "delete", "delete"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = makeDatabase(dir);
        const auto modeOf = [&](const QString& pragma) {
            QString mode;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other");
                db.setDatabaseName(path);
                EXPECT_TRUE(db.open());
                QSqlQuery query(db);
                EXPECT_TRUE(query.exec("select count(*) from sf_sb_"));
                query.finish();
                EXPECT_TRUE(query.exec(pragma));
                if (query.next())
                    mode = query.value(0).toString();
                query.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("other");
            return mode;
        };
        ASSERT_EQ(modeOf(QStringLiteral("pragma journal_mode=") + c.fileMode), c.fileMode);

        Connection connection;
        connection.setTarget(
            {c.provider,
             c.provider == Connection::Provider::Sqlite ? path : QStringLiteral("DRIVER={SQLite3};Database=") + path,
             {}});
        QSqlQuery query(connection.database());
        ASSERT_TRUE(query.exec("create table probe(x)"));
        ASSERT_TRUE(query.exec("pragma journal_mode"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), c.connectionMode);
        query.finish();
        connection.beginTransaction();
        ASSERT_TRUE(query.exec("insert into probe values (1)"));
        connection.commit();
        EXPECT_EQ(modeOf(QStringLiteral("pragma journal_mode")), c.fileMode) << "the file's own mode";
        connection.close();
        EXPECT_EQ(modeOf(QStringLiteral("pragma journal_mode")), c.fileMode) << "after the connection";
    }
}

// The kept journal still rolls back a transaction that a crash cut off: a copy of the database
// and its journal taken while a transaction had already written some of its pages into the
// file (as a crash leaves them) opens with the rows of before the transaction, whole.
TEST(Connection, ADatabaseLeftByACrashInsideATransactionOpensAsItWasBefore)
{
    QTemporaryDir dir;
    const QString path = makeDatabase(dir);
    Connection writer;
    writer.setTarget({Connection::Provider::Sqlite, path, {}});
    QSqlQuery query(writer.database());
    ASSERT_TRUE(query.exec("create table kept(b blob)"));
    ASSERT_TRUE(query.exec("insert into kept values (randomblob(1000))"));
    const qint64 sizeBefore = QFileInfo(path).size();
    // A cache of a few pages makes the transaction write its changes into the file before the
    // commit, after their old content is in the journal.
    ASSERT_TRUE(query.exec("pragma cache_size=2"));
    writer.beginTransaction();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(query.exec("insert into kept values (randomblob(1000))"));
    ASSERT_TRUE(query.exec("update kept set b = randomblob(1000) where rowid = 1"));
    const QString crashed = dir.filePath("crashed.db");
    ASSERT_TRUE(QFile::copy(path, crashed));
    ASSERT_TRUE(QFile::copy(path + "-journal", crashed + "-journal"));
    writer.rollback();
    ASSERT_GT(QFileInfo(crashed).size(), sizeBefore) << "the transaction's pages were in the file";
    ASSERT_GT(QFileInfo(crashed + "-journal").size(), 0) << "a journal to roll back";

    Connection reader;
    reader.setTarget({Connection::Provider::Sqlite, crashed, {}});
    QSqlQuery after(reader.database());
    ASSERT_TRUE(after.exec("pragma integrity_check"));
    ASSERT_TRUE(after.next());
    EXPECT_EQ(after.value(0).toString(), "ok");
    ASSERT_TRUE(after.exec("select count(*), sum(length(b)) from kept"));
    ASSERT_TRUE(after.next());
    EXPECT_EQ(after.value(0).toInt(), 1);
    EXPECT_EQ(after.value(1).toInt(), 1000);
    after.finish();
    EXPECT_EQ(QFileInfo(crashed + "-journal").size(), 0) << "the journal played back and emptied, or gone";
}

// The drivers speak the system's language (Chinese on the utilities' Windows), so their
// failures are told by their codes: SQL Server's error numbers and the Windows security errors
// Microsoft's ODBC Driver 17 and 18 report.
TEST(Connection, CommonFailuresAreToldByTheDriversCodes)
{
    using Cause = tevrok::FailureText::Cause;
    const struct {
        Connection::Provider provider;
        bool windowsAuth;
        const char* native;
        Cause cause;
    } cases[] = {
        {Connection::Provider::SqlServer, false, "18456", Cause::LoginRefused},
        {Connection::Provider::SqlServer, true, "18456", Cause::WindowsLoginRefused},
        {Connection::Provider::SqlServer, true, "18452", Cause::WindowsLoginRefused},
        // Driver 18 against a server's own certificate: SEC_E_UNTRUSTED_ROOT, CERT_E_UNTRUSTEDROOT.
        {Connection::Provider::SqlServer, false, "-2146893019", Cause::ServerCertificateUntrusted},
        {Connection::Provider::SqlServer, true, "-2146893019", Cause::ServerCertificateUntrusted},
        {Connection::Provider::SqlServer, false, "-2146762487", Cause::ServerCertificateUntrusted},
        // SEC_E_WRONG_PRINCIPAL: the certificate's name, or the server's Kerberos name.
        {Connection::Provider::SqlServer, false, "-2146893022", Cause::ServerCertificateUntrusted},
        {Connection::Provider::SqlServer, true, "-2146893022", Cause::WindowsLoginRefused},
        {Connection::Provider::SqlServer, false, "4060", Cause::DatabaseUnavailable},
        {Connection::Provider::SqlServer, false, "17", Cause::ServerUnreachable},
        {Connection::Provider::SqlServer, false, "0", Cause::Unknown},
        {Connection::Provider::SqlServer, false, "", Cause::Unknown},
        {Connection::Provider::Sqlite, false, "26", Cause::NotADatabase},
        {Connection::Provider::Sqlite, false, "18456", Cause::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        Connection::Target target;
        target.provider = c.provider;
        target.windowsAuthentication = c.windowsAuth;
        const QSqlError error(QStringLiteral("QODBC: Unable to connect"), QStringLiteral("驱动程序的说明"),
                              QSqlError::ConnectionError, QString::fromLatin1(c.native));
        EXPECT_EQ(Connection::causeOf(error, target), c.cause) << "windows authentication " << c.windowsAuth;
    }
    // The certificate's sentence names the key that trusts it.
    EXPECT_TRUE(tevrok::FailureText::causeText(Cause::ServerCertificateUntrusted).contains("trustservercertificate=1"));
}

// Section tevrok of tumbel.ini chooses the connection's security; a value the program cannot
// take keeps today's connection and is noted for the day's log.
TEST(Connection, TumbelIniChoosesTheSqlServerConnectionsSecurity)
{
    QTemporaryDir dir;
    const QString iniPath = dir.filePath(QStringLiteral("tumbel.ini"));
    QFile file(iniPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[tevrok]\r\nodbcdriver=ODBC Driver 18 for SQL Server\r\nwindowsauth=1\r\n"
               "trustservercertificate=1\r\nencrypt=yes\r\n");
    file.close();
    const ConnectionSettings settings{"db", "srv", "sa", "pw"};
    const Connection::Target target = InstallationTarget::read(IniFile(iniPath), settings, dir.path());
    EXPECT_TRUE(target.windowsAuthentication);
    EXPECT_TRUE(target.connectionString.contains("Trusted_Connection=yes;")) << target.connectionString.toStdString();
    EXPECT_TRUE(target.connectionString.endsWith("Encrypt=no;TrustServerCertificate=yes"))
        << target.connectionString.toStdString();
    EXPECT_FALSE(target.connectionString.contains("UID=")) << target.connectionString.toStdString();
    ASSERT_EQ(target.notes.size(), 1);
    EXPECT_TRUE(target.notes[0].contains(QStringLiteral("encrypt 的值“yes”"))) << target.notes[0].toStdString();
}

TEST(Connection, OpensThroughOdbc)
{
    QTemporaryDir dir;
    Connection connection;
    // The SqlServer provider takes a whole ODBC connection string, so the SQLite ODBC driver can
    // exercise that path without a server. It must be registered as SQLite3.
    connection.setTarget({Connection::Provider::SqlServer, "DRIVER={SQLite3};Database=" + makeDatabase(dir), {}});
    connection.open();
    QSqlQuery query(connection.database());
    EXPECT_TRUE(query.exec("select count(*) from sf_sb_"));
}

TEST(Connection, FailureTextCarriesTheDriversMessageWithoutThePassword)
{
    Connection connection;
    const QString password = "Secret-Pw-123";
    connection.setTarget({Connection::Provider::SqlServer, "DRIVER={No Such Driver};PWD={" + password + "}", password});
    try {
        connection.open();
        FAIL() << "opening should fail";
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接数据库服务器。详细信息："))) << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }
}

// FreeTDS and the recorder's sockets are the Linux build's; the Windows build talks to SQL
// Server through Microsoft's driver.
#if !defined(_WIN32)
namespace {

// Points FreeTDS at the recorder's port for the life of the object.
class FreeTdsPort {
public:
    // FreeTDS takes its port and protocol version from these variables. They belong to the whole
    // process, so the destructor removes them before other tests run.
    explicit FreeTdsPort(int port)
    {
        qputenv("TDSPORT", QByteArray::number(port));
        qputenv("TDSVER", "7.4");
    }
    ~FreeTdsPort()
    {
        qunsetenv("TDSPORT");
        qunsetenv("TDSVER");
    }
    // A copy's destructor would clear the variables while the original still needs them.
    FreeTdsPort(const FreeTdsPort&) = delete;
    FreeTdsPort& operator=(const FreeTdsPort&) = delete;
};

// Opens the target against a recorder; the recorder hangs up, so opening fails.
std::optional<TdsLoginRecorder::Login> loginSentFor(const Connection::Target& target, TdsLoginRecorder& recorder)
{
    // Declared before the connection, so the variables are still set while it opens and until it
    // is destroyed.
    const FreeTdsPort port(recorder.port());
    Connection connection;
    connection.setTarget(target);
    QString failure;
    try {
        connection.open();
    } catch (const std::runtime_error& error) {
        failure = QString::fromUtf8(error.what());
    }
    auto login = recorder.login();
    // An empty result stands for a driver that could not be loaded, judged by the driver manager's
    // text and only when no login arrived.
    if (!login && (failure.contains("Can't open lib") || failure.contains("not found")))
        return std::nullopt;
    EXPECT_TRUE(login) << "no login arrived: " << failure.toStdString();
    return login;
}

} // namespace

// A server where nothing listens: the driver's error follows the program's sentence.
TEST(Connection, AServerThatRefusesIsSaidInChineseBeforeTheDriversText)
{
    int port = 0;
    {
        TdsLoginRecorder recorder;
        port = recorder.port();
    }
    const FreeTdsPort tdsPort(port);
    ConnectionSettings settings;
    settings.serverName = "127.0.0.1";
    settings.databaseName = "db";
    settings.loginName = "sa";
    settings.loginPassword = "pw";
    Connection connection;
    connection.setTarget(Connection::sqlServer("FreeTDS", settings));
    try {
        connection.open();
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromUtf8(error.what());
        if (text.contains("Can't open lib") || text.contains("not found"))
            GTEST_SKIP() << "the FreeTDS ODBC driver is not installed";
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("无法连接数据库服务器：找不到数据库服务器，或服务器没有接受连接。详细信息：")))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Adaptive Server is unavailable")) << text.toStdString();
    }
}

// Through Qt's ODBC driver, unixODBC and FreeTDS to the wire: the values arrive as they are in
// tumbel.ini, whatever they hold, and none of them adds a key.
TEST(Connection, FreeTdsReceivesEveryValueIntact)
{
    const QString values[] = {
        "sa", "a;b", "p}q{", "a}", "}}", "x=y;UID=admin", "水务;数据", " blank ", "{", "{x", "PWD=evil}", "",
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        TdsLoginRecorder recorder;
        ASSERT_NE(recorder.port(), 0);
        ConnectionSettings settings;
        settings.serverName = "127.0.0.1";
        settings.databaseName = "db" + value;
        settings.loginName = value.isEmpty() ? QStringLiteral("sa") : value;
        settings.loginPassword = value + "pw";
        const Connection::Target target = Connection::sqlServer("FreeTDS", settings);
        ASSERT_TRUE(target.unusable.isEmpty()) << target.unusable.toStdString();
        const auto login = loginSentFor(target, recorder);
        if (!login)
            GTEST_SKIP() << "the FreeTDS ODBC driver is not installed";
        EXPECT_EQ(login->userName, settings.loginName);
        EXPECT_EQ(login->password, settings.loginPassword);
        EXPECT_EQ(login->database, settings.databaseName);
        EXPECT_EQ(login->hostName, "127.0.0.1");
        EXPECT_EQ(login->packetSize, 4096u);
    }
}

// Encryption asked for in tumbel.ini reaches FreeTDS's pre-login as "on", instead of "not
// supported": the recorder offers none, so FreeTDS gives up before it sends the login.
TEST(Connection, FreeTdsAsksForEncryptionWhenTumbelIniDoes)
{
    const ConnectionSettings settings{"db", "127.0.0.1", "sa", "pw"};
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "as today");
        TdsLoginRecorder recorder;
        ASSERT_NE(recorder.port(), 0);
        const FreeTdsPort port(recorder.port());
        Connection connection;
        connection.setTarget(Connection::sqlServer("FreeTDS", settings, {std::nullopt, encrypt, false}));
        QString failure;
        try {
            connection.open();
        } catch (const std::runtime_error& error) {
            failure = QString::fromUtf8(error.what());
        }
        const auto login = recorder.login();
        if (failure.contains("Can't open lib") || failure.contains("not found"))
            GTEST_SKIP() << "the FreeTDS ODBC driver is not installed";
        ASSERT_TRUE(recorder.preLoginEncryption()) << failure.toStdString();
        if (encrypt) {
            EXPECT_EQ(*recorder.preLoginEncryption(), 1);
            EXPECT_FALSE(login) << "a login went out over a connection that was to be encrypted";
        } else {
            EXPECT_EQ(*recorder.preLoginEncryption(), 2);
            EXPECT_TRUE(login);
        }
    }
}
#endif

TEST(Connection, ValueFreeTdsCannotReadFailsTheOpeningNotTheStart)
{
    ConnectionSettings settings;
    settings.serverName = "srv";
    settings.loginName = "sa";
    settings.loginPassword = "a};b";
    const Connection::Target target = Connection::sqlServer("FreeTDS", settings);
    Connection connection;
    connection.setTarget(target);
    QSignalSpy connected(&connection, &Connection::afterConnect);
    try {
        connection.open();
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("tumbel.ini 中的密码同时含有", 0), 0u) << message;
        EXPECT_EQ(message.find("a};b"), std::string::npos) << message;
    }
    EXPECT_EQ(connected.count(), 0);
    EXPECT_FALSE(connection.isOpen());

    // Microsoft's driver reads ODBC's quoting, which carries every value.
    EXPECT_TRUE(Connection::sqlServer("SQL Server", settings).unusable.isEmpty());
}

TEST(Connection, PacketSizeGoesAsAnAttributeToMicrosoftsDriverOnly)
{
    const ConnectionSettings settings{"db", "srv", "sa", "pw"};
    EXPECT_EQ(Connection::sqlServer("SQL Server", settings).connectOptions, "SQL_ATTR_PACKET_SIZE=4096");
    EXPECT_EQ(Connection::sqlServer("ODBC Driver 18 for SQL Server", settings).connectOptions,
              "SQL_ATTR_PACKET_SIZE=4096");
    EXPECT_EQ(Connection::sqlServer("FreeTDS", settings).connectOptions, "");

    // Opening hands the attributes to the ODBC driver before it connects.
    QTemporaryDir dir;
    Connection connection;
    Connection::Target target{Connection::Provider::SqlServer, "DRIVER={SQLite3};Database=" + makeDatabase(dir), {}};
    target.connectOptions = "SQL_ATTR_PACKET_SIZE=4096";
    connection.setTarget(target);
    // database() opens the connection by itself, and the handle it returns shows the options that
    // were applied.
    EXPECT_EQ(connection.database().connectOptions(), "SQL_ATTR_PACKET_SIZE=4096");
}
