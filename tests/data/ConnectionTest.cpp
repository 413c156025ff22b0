#include "data/Connection.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tevrok::Connection;

namespace {

// Makes a SQLite database file with one table, outside any Connection.
QString makeDatabase(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("billing.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery(db).exec("create table sf_sb_ (zls varchar(50), help varchar(50))");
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
    QSignalSpy connected(&connection, &Connection::afterConnect);
    QSignalSpy disconnected(&connection, &Connection::afterDisconnect);

    EXPECT_FALSE(connection.isOpen());
    connection.ensureOpen();
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    EXPECT_TRUE(query.exec("select * from sf_sb_"));
    EXPECT_EQ(connected.count(), 1);

    connection.close();
    connection.close();
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(connection.isOpen());

    connection.database();
    EXPECT_EQ(connected.count(), 2);
}

TEST(Connection, MissingSqliteFileIsAnErrorAndIsNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.db");
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, path, {}});
    QSignalSpy connected(&connection, &Connection::afterConnect);
    EXPECT_THROW(connection.open(), std::runtime_error);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connected.count(), 0);
}

TEST(Connection, OpensThroughOdbc)
{
    QTemporaryDir dir;
    Connection connection;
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
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
    }
}
