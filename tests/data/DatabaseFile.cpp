/*
 * Builds a SQLite file by running the given statements over a connection of its own, then closes
 * and unregisters that connection, so the tests start from a finished file.
 */
#include "DatabaseFile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

DatabaseFile::DatabaseFile(const QStringList& statements)
{
    const QString connectionName = QStringLiteral("fixture-") + dir_.path();
    {
        // The handle and the queries must be destroyed before removeDatabase(), or Qt warns that
        // the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path());
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString DatabaseFile::path() const
{
    return dir_.filePath(QStringLiteral("billing.db"));
}

QString DatabaseFile::odbcConnectionString() const
{
    return QStringLiteral("DRIVER={SQLite3};Database=") + path();
}
