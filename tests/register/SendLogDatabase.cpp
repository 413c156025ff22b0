#include "SendLogDatabase.h"

#include "data/SqlDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

void run(QSqlQuery& query)
{
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
}

} // namespace

SendLogDatabase::SendLogDatabase(int rows)
{
    const QString path = dir_.filePath(QStringLiteral("billing.db"));
    const QString connectionName = QStringLiteral("sendlog-") + dir_.path();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery create(db);
        // The program's own table: its readings and volumes are texts, as the sends write them.
        create.prepare(tevrok::SqlDialect::forProvider(tevrok::Connection::Provider::Sqlite).createSendLogTable());
        run(create);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "insert into qarvo_sendlog (sendtime, unsendtime, stationNo, tzh, hm, dz, readTime, volume, sl, "
            "sendJson, returnjson, unsendjson, retrununjson) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int row = 1; row <= rows; ++row) {
            const QVariantList values = {
                QStringLiteral("2024-03-01 09:%1:00").arg(row % 60, 2, 10, QChar(u'0')),
                QStringLiteral("2024-03-02 10:00:00"),
                stationNo(row),
                ledger(row),
                name(row),
                address(row),
                QStringLiteral("2024-02-29 00:00:00"),
                QString::number(100 + row),
                QString::number(row),
                QStringLiteral("{\"stationNo\":\"%1\"}").arg(stationNo(row)),
                QStringLiteral("{\"code\":0}"),
                QStringLiteral("HIDDEN-unsendjson"),
                QStringLiteral("HIDDEN-retrununjson"),
            };
            for (qsizetype i = 0; i < values.size(); ++i)
                insert.bindValue(int(i), values.at(i));
            run(insert);
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    connection_.setTarget({tevrok::Connection::Provider::Sqlite, path, {}});
    dataSet_ = std::make_unique<tevrok::DataSet>(connection_);
}

void SendLogDatabase::open()
{
    dataSet_->setSql(QStringLiteral("select * from qarvo_sendlog order by xh"));
    dataSet_->open();
}
