// Reloading the register page (the whole register) and the send-log page (the newest 1000 sends,
// and one platform number's sends) over SQLite databases of the size of a large utility: 20,000
// register rows and 200,000 sends. The figures include the grid following the reset.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/ReportingSettings.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "pages/register/RegisterPage.h"
#include "pages/sendlog/SendLogPage.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using namespace tevrok;

constexpr int registerRows = 20000;
constexpr int sendLogRows = 200000;
// Fewer than the register's rows: the sends cycle through 2,000 numbers, so each has 200,000 /
// 2,000 = 100 of them, and the other 18,000 register rows have none.
constexpr int stations = 2000;

const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

void check(bool ok, const QSqlQuery& query)
{
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString());
}

// One database file holding both tables, filled once for all runs.
class Database {
public:
    Database()
    {
        const QString name = QStringLiteral("bench-fill");
        {
            // This handle and the query must be gone before removeDatabase, or Qt warns that the
            // connection is still in use; the inner block ends their lives first.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            if (!db.open())
                throw std::runtime_error(db.lastError().text().toStdString());
            QSqlQuery query(db);
            check(query.exec(sqlite().createRegisterTable()), query);
            check(query.exec(sqlite().createSendLogTable()), query);
            // One transaction holds all 220,000 inserts; without it SQLite would commit each row
            // by itself, which is far slower on disk.
            db.transaction();
            check(query.prepare(QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) "
                                               "values (?, ?, ?, ?, ?)")),
                  query);
            for (int i = 0; i < registerRows; ++i) {
                // Values are bound by position, so their order must follow the column list. The
                // number is 0012 and six digits: i = 123 gives 0012000123.
                query.addBindValue(QStringLiteral("0012%1").arg(i, 6, 10, QLatin1Char('0')));
                query.addBindValue(QString::number(i));
                query.addBindValue(QStringLiteral("用户%1").arg(i));
                query.addBindValue(QStringLiteral("幸福路%1号").arg(i));
                query.addBindValue(i % 3 == 0 ? 0 : 1);
                check(query.exec(), query);
            }
            check(query.prepare(QStringLiteral("insert into qarvo_sendlog (stationNo, tzh, hm, dz, readTime, volume, "
                                               "sl, sendjson, returnjson, sendtime) values (?,?,?,?,?,?,?,?,?,?)")),
                  query);
            const QDateTime start(QDate(2023, 1, 1), QTime(0, 0));
            for (int i = 0; i < sendLogRows; ++i) {
                // Station 123 gets rows 123, 2123 and so on up to 198123, spread evenly over the
                // whole period.
                const int station = i % stations;
                // A send every 150 seconds makes the rows span about 347 days from 1 January 2023;
                // in this text form the order of strings is the order of times.
                const QString sent = start.addSecs(150LL * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                query.addBindValue(QStringLiteral("0012%1").arg(station, 6, 10, QLatin1Char('0')));
                query.addBindValue(QString::number(station));
                query.addBindValue(QStringLiteral("用户%1").arg(station));
                query.addBindValue(QStringLiteral("幸福路%1号").arg(station));
                query.addBindValue(sent);
                query.addBindValue(QString::number(i % 9000));
                query.addBindValue(QString::number(i % 40));
                query.addBindValue(QStringLiteral("{\"stationNo\":\"%1\",\"volume\":%2}").arg(station).arg(i));
                query.addBindValue(QStringLiteral("{\"code\":0,\"msg\":\"ok\"}"));
                query.addBindValue(sent);
                check(query.exec(), query);
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString path() const { return dir_.filePath(QStringLiteral("billing.db")); }

private:
    // Deletes the folder with the database when the shared object is destroyed at exit; it is
    // ready before the constructor's body calls path().
    QTemporaryDir dir_;
};

// The library may call a benchmark function several times to settle its iteration count; the
// static object spares each call a new fill.
Database& database()
{
    static Database shared;
    return shared;
}

struct Window {
    Window()
    {
        Connection::Target target;
        target.provider = Connection::Provider::Sqlite;
        target.connectionString = database().path();
        connection.setTarget(target);
    }

    Connection connection;
    DataSet registerList{connection};
    DataSet sendLogList{connection};
    DataSet scratch{connection};
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    QTemporaryDir logFolder;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, logFolder.path()};
    QString currentOperator;
    ReportingSettings reporting;
};

void RegisterReload(benchmark::State& state)
{
    Window window;
    RegisterPage registerPage({window.connection, window.registerList, window.scratch, window.log,
                               window.currentOperator, window.reporting,
                               []() -> const SqlDialect& { return sqlite(); }});
    for (auto _ : state)
        registerPage.refresh();
    state.counters["rows"] = window.registerList.recordCount();
}

void SendLogReload(benchmark::State& state)
{
    Window window;
    SendLogPage sendLogPage({window.connection, window.sendLogList, []() -> const SqlDialect& { return sqlite(); },
                             window.log, window.currentOperator});
    // 0: the newest 1000; 1: one platform number's 100 sends out of 200,000.
    if (state.range(0) == 1)
        sendLogPage.findChild<QLineEdit*>(QStringLiteral("conditionEdit"))->setText(QStringLiteral("0012000123"));
    for (auto _ : state)
        sendLogPage.refresh();
    state.counters["rows"] = window.sendLogList.recordCount();
}

} // namespace

BENCHMARK(RegisterReload)->Unit(benchmark::kMillisecond);
BENCHMARK(SendLogReload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin on construction; a value
    // already in the environment stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Called for its effect: the fill needs the application object for Qt's SQL driver plugins,
    // and a failure here throws before a benchmark runs.
    database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
