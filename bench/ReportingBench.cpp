// The selection of the upload list and the program's own cost of one send.
#include "BillingSchema.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/PendingSendLog.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "reporting/SendOperation.h"

#include <QDate>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

using namespace tevrok;

// Both the set-up and the measured code take their SQL from this one dialect, so the tables made
// in makeDatabase fit the statements run on them later.
const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

// A billing database with `customers` automatic register rows and `readings` charged readings
// spread over the last 30 days, and a send log of `sendLogRows` rows.
QString makeDatabase(const QTemporaryDir& dir, int customers, int readings, int sendLogRows)
{
    QString path = dir.filePath(QStringLiteral("billing.db"));
    {
        // The inner block ends the life of db and q before removeDatabase below; Qt warns of a
        // connection still in use if either is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(sqlite().createRegisterTable());
        q.exec(sqlite().createSendLogTable());
        for (const QString& table : billing::createTables({billing::Table::Readings, billing::Table::Customers}))
            q.exec(table);
        // One transaction around all the inserts: otherwise SQLite would commit each row by
        // itself, and filling 100,000 rows would take far longer.
        db.transaction();
        q.prepare(QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values (?, ?, ?, ?, 1)"));
        for (int i = 0; i < customers; ++i) {
            // Padded to six digits, so customer 42 is 000042 and its stationNo 0012000042. The
            // readings below must build the same text, or they would belong to no register row.
            const QString tzh = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            q.addBindValue(QStringLiteral("0012") + tzh);
            q.addBindValue(tzh);
            q.addBindValue(QStringLiteral("用户%1").arg(i));
            q.addBindValue(QStringLiteral("青山县城关镇新华街%1号").arg(i));
            q.exec();
        }
        q.prepare(QStringLiteral("insert into sf_yhsf values (?, ?, ?, ?, 1)"));
        const QDateTime today(QDate::currentDate(), QTime(8, 0));
        for (int i = 0; i < readings; ++i) {
            // The readings go round the customers: with 10,000 of them, reading 10042 falls to
            // 000042 again. customers must be above 0 whenever there are readings.
            q.addBindValue(QStringLiteral("%1").arg(i % customers, 6, 10, QLatin1Char('0')));
            q.addBindValue(1000 + i);
            q.addBindValue(i % 50);
            // One hour further back per reading, starting again after 720: reading 25 is yesterday
            // at 07:00, and the furthest is 719 hours back, inside the 40 days the benchmarks
            // select.
            q.addBindValue(today.addSecs(-(i % (30 * 24)) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            q.exec();
        }
        // The empty row serves only to get the statement's text; the values of each row are bound
        // in the loop, in the order of the placeholders.
        q.prepare(sqlite().insertSendLog({}).sql);
        for (int i = 0; i < sendLogRows; ++i) {
            for (const QVariant& value :
                 sqlite()
                     .insertSendLog({QStringLiteral("0012%1").arg(i), QStringLiteral("%1").arg(i),
                                     QStringLiteral("用户"), QStringLiteral("地址"), today, QStringLiteral("100"),
                                     QStringLiteral("5"), QStringLiteral("{}"), QStringLiteral("{}")})
                     .values)
                q.addBindValue(value);
            q.exec();
        }
        db.commit();
    }
    // Frees the name, so that the next benchmark's call can add its own connection as bench.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return path;
}

void SelectionIntoTheGridsModel(benchmark::State& state)
{
    // Declared first and so destroyed last: the folder is removed only after the connection to the
    // file in it is gone.
    QTemporaryDir dir;
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, makeDatabase(dir, 10000, 100000, 0), {}});
    DataSet list(connection);
    DataSetModel model(list);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        // Each pass closes the list and selects afresh; the database and the model are made before
        // the loop and are not timed.
        list.close();
        list.setSql(sqlite().selectAutomaticCandidates(today.addDays(-40), today));
        list.open();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = list.recordCount();
}
BENCHMARK(SelectionIntoTheGridsModel)->Unit(benchmark::kMillisecond)->Iterations(5);

// Everything a send costs the program itself: the report, the log lines and the send-log
// insert into a log of 100,000 rows; the post answers at once and there is no pause.
void SendWithoutNetwork(benchmark::State& state)
{
    QTemporaryDir dir;
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, makeDatabase(dir, 100, 1000, 100000), {}});
    DataSet list(connection);
    DataSet scratch(connection);
    list.setSql(sqlite().selectAutomaticCandidates(QDate::currentDate().addDays(-40), QDate::currentDate()));
    list.open();
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log(&memo, &autoSaveTimer, &idleCloseTimer, dir.filePath(QStringLiteral("log")));
    SendOperation send({list, scratch, []() -> const SqlDialect& { return sqlite(); }, log,
                        [] { return QStringLiteral("http://127.0.0.1:9/"); }, [] { return QStringLiteral("k"); },
                        [](const QString&, const QString&, QString& response, QIODevice& body, int& status) {
                            status = 200;
                            benchmark::DoNotOptimize(body.readAll());
                            response = QStringLiteral(R"({"code":200,"msg":"上报成功"})");
                            return true;
                        },
                        [](int) {}, [] {}});
    for (auto _ : state)
        send.run();
}
BENCHMARK(SendWithoutNetwork)->Unit(benchmark::kMicrosecond);

// The pending file of 10,000 send-log rows kept while the database could not take them, written
// to the send log at a start: one transaction and one rewrite of the file.
void DrainTenThousandPendingRows(benchmark::State& state)
{
    constexpr int rows = 10000;
    QTemporaryDir dir;
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, makeDatabase(dir, 10, 10, 0), {}});
    DataSet scratch(connection);
    const QString logFolder = dir.filePath(QStringLiteral("log"));
    QList<PendingSendLog::Row> kept;
    // Built once and added again in every pass, with the same ids id-0 to id-9999; the database is
    // not made anew between passes.
    for (int i = 0; i < rows; ++i) {
        const QString stationNo = QStringLiteral("0012%1").arg(i, 6, 10, QLatin1Char('0'));
        kept << PendingSendLog::Row{{stationNo, QStringLiteral("001"), QStringLiteral("用户"), QStringLiteral("青山镇"),
                                     QDateTime(QDate(2026, 12, 1), QTime(8, 0)), QStringLiteral("356"),
                                     QStringLiteral("12"),
                                     QStringLiteral(R"({"volume": 356,"stationNo": ")") + stationNo +
                                         QStringLiteral(R"(","readTime": "2026-12-01 08:00:00"})"),
                                     QStringLiteral(R"({"code":200,"msg":"上报成功"})")},
                                    QDateTime(QDate(2026, 12, 1), QTime(8, 0, 5)),
                                    QStringLiteral("id-%1").arg(i)};
    }
    int written = 0;
    for (auto _ : state) {
        // Refilling the pending file is set-up for each pass and stays out of the measured time;
        // only writeTo is timed.
        state.PauseTiming();
        PendingSendLog pending(logFolder);
        pending.add(kept);
        state.ResumeTiming();
        written = int(pending.writeTo(scratch, sqlite(), [](const QString&) {}).ids.size());
    }
    // The count from the last pass, which shows how many rows the timed drain really covered.
    state.counters["rows"] = written;
}
BENCHMARK(DrainTenThousandPendingRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
