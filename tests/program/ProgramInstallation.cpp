#include "ProgramInstallation.h"

#include "DemoBillingSeeder.h"
#include "WindowsEdition.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqlDialect.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <exception>
#include <unistd.h>

namespace tevrok::testing {

namespace {

const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

// A hard link is the copy the program sees (it finds tumbel.ini beside the path it was
// started from) without writing megabytes per installation; another file system gets a copy.
void install(const QString& built, const QString& target)
{
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    ASSERT_TRUE(QFile::copy(built, target)) << built.toStdString() << " -> " << target.toStdString();
}

// Runs statements on the installation's database through the program's own connection and
// data set code.
template <typename Work> void withDatabase(const QString& path, Work work)
{
    try {
        Connection connection;
        connection.setTarget({Connection::Provider::Sqlite, path, {}});
        DataSet query(connection);
        work(connection, query);
    } catch (const std::exception& error) {
        ADD_FAILURE() << path.toStdString() << ": " << error.what();
    }
}

// Every file of the distribution folder, in the same place under the installation folder.
void installDistribution(const QString& distribution, const QString& folder)
{
    QDirIterator files(distribution, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString built = files.next();
        const QString target = folder + QLatin1Char('/') + QDir(distribution).relativeFilePath(built);
        QDir().mkpath(QFileInfo(target).path());
        install(built, target);
    }
}

} // namespace

const QString ProgramInstallation::organisation = QStringLiteral("测试水务");
const QString ProgramInstallation::titleNote = QStringLiteral("2024");
const QString ProgramInstallation::companyCode = QStringLiteral("0012");

ProgramInstallation::ProgramInstallation()
{
    install(QStringLiteral(TEVROK_PROGRAM), executable());
#ifdef TEVROK_UPLOAD_PROGRAM
    install(QStringLiteral(TEVROK_UPLOAD_PROGRAM), executable(QStringLiteral("tevrok-upload")));
#endif
#ifdef TEVROK_WITHDRAWAL_PROGRAM
    install(QStringLiteral(TEVROK_WITHDRAWAL_PROGRAM), executable(QStringLiteral("tevrok-withdrawal")));
#endif
    prepare();
}

ProgramInstallation::ProgramInstallation(const WindowsEdition& edition) : edition_(&edition)
{
    installDistribution(edition.distribution, folder());
    prepare();
}

void ProgramInstallation::prepare()
{
    QFile file(database());
    if (!file.open(QIODevice::WriteOnly)) // an empty file is an empty SQLite database
        ADD_FAILURE() << database().toStdString() << ": " << file.errorString().toStdString();
    file.close();

    withDatabase(database(), [](Connection& connection, DataSet& query) {
        QSqlDatabase db = connection.database();
        DemoBillingSeeder::createTables(db);
        QSqlQuery installationRow(db);
        installationRow.prepare(QStringLiteral("insert into sf_sb_ (zls, help) values (?, ?)"));
        installationRow.addBindValue(organisation);
        installationRow.addBindValue(titleNote);
        if (!installationRow.exec())
            throw std::runtime_error(installationRow.lastError().text().toStdString());
        // The tables and indexes as the program's first start leaves them.
        for (const QString& statement : QStringList{sqlite().createSettingsTable(), sqlite().createRegisterTable(),
                                                    sqlite().createSendLogTable()} +
                                            sqlite().createSendLogIndexes()) {
            query.setSql(statement);
            query.execute();
        }
        query.setStatement(sqlite().insertDefaultSettings(QStringLiteral("http://127.0.0.1:9/")));
        query.execute();
    });
    writeConfiguration();
}

void ProgramInstallation::writeConfiguration(std::optional<QTime> uploadTime, const QByteArray& ownKeys) const
{
    QByteArray text = "[option]\r\nmydata=billing.db\r\nmy=localhost\r\n";
    text += uploadTime ? "dsopen=1\r\ndstime=" + uploadTime->toString(QStringLiteral("HH:mm:ss")).toLatin1() + "\r\n"
                       : QByteArray("dsopen=0\r\ndstime=08:00:00\r\n");
    text += "[tevrok]\r\nprovider=sqlite\r\n" + ownKeys;
    QFile file(filePath(QStringLiteral("tumbel.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void ProgramInstallation::setPlatform(const QString& reportingAddress, const QString& apiKey) const
{
    withDatabase(database(), [&](Connection&, DataSet& query) {
        query.setStatement(sqlite().updateSettings(reportingAddress, apiKey, companyCode));
        query.execute();
    });
}

void ProgramInstallation::addAutomaticCustomers(int count, const QDateTime& readAt) const
{
    withDatabase(database(), [&](Connection& connection, DataSet& query) {
        QSqlDatabase db = connection.database();
        db.transaction();
        for (int i = 0; i < count; ++i) {
            SqlDialect::RegisterRow row;
            row.tzh = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            row.stationNo = companyCode + row.tzh;
            row.hm = QStringLiteral("用户%1").arg(i + 1);
            row.dz = QStringLiteral("测试路%1号").arg(i + 1);
            row.automatic = true;
            query.setStatement(sqlite().insertRegisterRow(row));
            query.execute();
            query.setSql(QStringLiteral("insert into sf_yhsf (tzh, zs, sl, cbrq, sf) values (?, ?, ?, ?, ?)"));
            query.addBindValue(row.tzh);
            query.addBindValue(100 + i);
            query.addBindValue(3 + i);
            query.addBindValue(readAt.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            query.addBindValue(12.5);
            query.execute();
        }
        db.commit();
    });
}

void ProgramInstallation::execute(const QString& statement, const QVariantList& values) const
{
    withDatabase(database(), [&](Connection&, DataSet& query) {
        query.setSql(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        query.execute();
    });
}

void ProgramInstallation::addSuperAccount(const QString& name, const QString& password) const
{
    execute(QStringLiteral("insert into sf_czy (czy, mm, qx) values (?, ?, ?)"),
            {name, password, QStringLiteral("超级帐户")});
}

QList<QStringList> ProgramInstallation::rows(const QString& select) const
{
    QList<QStringList> result;
    withDatabase(database(), [&](Connection&, DataSet& query) {
        query.setSql(select);
        query.open();
        for (query.first(); !query.eof(); query.next()) {
            QStringList row;
            for (const QString& field : query.fieldNames())
                row << query.text(field);
            result << row;
        }
    });
    return result;
}

} // namespace tevrok::testing
