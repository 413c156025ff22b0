#include "AccessFixture.h"

namespace tevrok::testing {

AccessFixture::AccessFixture(const QStringList& statements) : database(std::make_unique<DatabaseFile>(statements))
{
    Connection::Target target;
    target.provider = Connection::Provider::Sqlite;
    target.connectionString = database->path();
    connection.setTarget(target);
}

QString AccessFixture::literal(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace tevrok::testing
