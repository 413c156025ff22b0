// The find box of the register page over a register of 50,000 customers, beside its anchor, the
// same search as SQLite's own scan of the table: the last customer by name (every row is read
// before it) and a text nobody has. The page's figure includes moving the grid and filling the
// panel.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/ReportingSettings.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "pages/register/RegisterPage.h"

#include <QApplication>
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

constexpr int customers = 50000;

const SqlDialect& sqlite()
{
    return SqlDialect::forProvider(Connection::Provider::Sqlite);
}

void check(bool ok, const QSqlQuery& query)
{
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString());
}

QString searched(const benchmark::State& state)
{
    return state.range(0) == 0 ? QStringLiteral("用户%1").arg(customers - 1) : QStringLiteral("无此人");
}

class Register {
public:
    Register()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path());
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery query(db);
        check(query.exec(sqlite().createRegisterTable()), query);
        db.transaction();
        check(query.prepare(
                  QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values (?, ?, ?, ?, 1)")),
              query);
        for (int i = 0; i < customers; ++i) {
            query.addBindValue(QStringLiteral("0012%1").arg(i, 6, 10, QLatin1Char('0')));
            query.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
            query.addBindValue(QStringLiteral("用户%1").arg(i));
            query.addBindValue(QStringLiteral("幸福路%1号").arg(i));
            check(query.exec(), query);
        }
        db.commit();
    }

    QString path() const { return dir_.filePath(QStringLiteral("billing.db")); }
    static inline const QString connectionName = QStringLiteral("bench-register");

private:
    QTemporaryDir dir_;
};

Register& shared()
{
    static Register shared;
    return shared;
}

void RegisterPageFind(benchmark::State& state)
{
    Connection connection;
    Connection::Target target;
    target.provider = Connection::Provider::Sqlite;
    target.connectionString = shared().path();
    connection.setTarget(target);
    DataSet registerList{connection};
    DataSet scratch{connection};
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    QTemporaryDir logFolder;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, logFolder.path()};
    const QString currentOperator;
    ReportingSettings reporting;
    RegisterPage page({connection, registerList, scratch, log, currentOperator, reporting,
                       []() -> const SqlDialect& { return sqlite(); }});
    page.refresh();
    page.findEdit()->setText(searched(state));
    for (auto _ : state)
        page.findCustomer();
    state.counters["rows"] = registerList.recordCount();
}

// The anchor: the table's own scan for the same text.
void SqliteScan(benchmark::State& state)
{
    QSqlQuery query(QSqlDatabase::database(Register::connectionName));
    check(query.prepare(QStringLiteral("select count(*) from qarvo_yhinfo where substr(tzh, 1, length(?)) = ? "
                                       "or instr(hm, ?) > 0")),
          query);
    const QString text = searched(state);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i)
            query.bindValue(i, text);
        check(query.exec() && query.next(), query);
        benchmark::DoNotOptimize(query.value(0).toInt());
    }
}

} // namespace

BENCHMARK(RegisterPageFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shared();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
