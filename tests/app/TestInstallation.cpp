#include "TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <memory>

namespace tevrok::testing {

TestInstallation::TestInstallation() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

TestInstallation::~TestInstallation()
{
    QDir::setCurrent(previous_);
}

void TestInstallation::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
}

QByteArray TestInstallation::read(const QString& name) const
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestInstallation::execute(const QStringList& statements) const
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(database());
        ASSERT_TRUE(db.open());
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

QList<QStringList> TestInstallation::rows(const QString& select) const
{
    QList<QStringList> result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(database());
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(select)) << select.toStdString();
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
            result << row;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return result;
}

const TestInstallation& sharedInstallation()
{
    static const auto installation = std::make_unique<TestInstallation>();
    return *installation;
}

} // namespace tevrok::testing
