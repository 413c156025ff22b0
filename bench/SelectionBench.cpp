// The automatic selection of 100,000 readings into the upload list (the upload page's data set
// and the model its grid reads), against the sqlite3 shell running the same SELECT on the same
// file with its output sent to /dev/null. Runs alternate, program then shell; the medians are
// printed side by side. Memory: the row store's own bytes; what the open data set adds to the
// program's resident size once the rows are in, both as it stands (memory SQLite freed after
// the statement stays with the allocator) and with the freed memory given back (what the rows
// keep), and at the peak while they come in; of the peak, SQLite's own memory at its highest (its
// count of what it allocated, above what it held before the selection), and the bytes written
// while the rows come in, which are SQLite's working tables spilled to temporary files (they
// take no memory of the program's; the system's file cache holds them). Beside them the rows'
// text: the cells as the shell prints them, without separators and line ends, counted as UTF-8
// bytes and as UTF-16 (two bytes a code unit); and the shell's whole maximum resident size.
//
// Usage: bench_selection [RUNS]   (sqlite3 must be on the PATH)
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/SqlDialect.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tevrok;

constexpr int readings = 100000;
const QDate first(2024, 3, 1);
const QDate last(2024, 3, 31);

void check(bool ok, const QSqlQuery& query)
{
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString());
}

// Half the readings in the customer table, half in the reading records, each of a customer
// with a platform number in the register.
void fill(const QString& path)
{
    const SqlDialect& sqlite = SqlDialect::forProvider(Connection::Provider::Sqlite);
    const QString name = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery query(db);
        check(query.exec(sqlite.createRegisterTable()), query);
        check(query.exec(QStringLiteral("CREATE TABLE sf_yh (tzh TEXT, hm TEXT, dz TEXT, zs INTEGER, sl INTEGER, "
                                        "cbrq TEXT, sf NUMERIC)")),
              query);
        check(query.exec(
                  QStringLiteral("CREATE TABLE sf_yhsf (tzh TEXT, zs INTEGER, sl INTEGER, cbrq TEXT, sf NUMERIC)")),
              query);
        db.transaction();
        QSqlQuery reg(db);
        check(reg.prepare(
                  QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) values (?,?,?,?,1)")),
              reg);
        QSqlQuery customer(db);
        check(customer.prepare(QStringLiteral("insert into sf_yh values (?,?,?,?,?,?,1)")), customer);
        QSqlQuery reading(db);
        check(reading.prepare(QStringLiteral("insert into sf_yhsf values (?,?,?,?,1)")), reading);
        for (int i = 0; i < readings; ++i) {
            const QString tzh = QString::number(100000 + i);
            const QString hm = QStringLiteral("用户%1").arg(i);
            const QString dz = QStringLiteral("幸福路%1号%2单元").arg(i % 900).arg(i % 7);
            reg.addBindValue(QStringLiteral("0012%1").arg(i, 6, 10, QLatin1Char('0')));
            reg.addBindValue(tzh);
            reg.addBindValue(hm);
            reg.addBindValue(dz);
            check(reg.exec(), reg);
            const QString cbrq =
                first.addDays(i % 30).startOfDay().addSecs(i % 86400).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QSqlQuery& into = i % 2 ? reading : customer;
            into.addBindValue(tzh);
            if (&into == &customer) {
                into.addBindValue(hm);
                into.addBindValue(dz);
            }
            into.addBindValue(1000 + i % 9000);
            into.addBindValue(i % 40);
            into.addBindValue(cbrq);
            check(into.exec(), into);
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// The bytes this process has handed to write() and its kin so far.
long long writtenBytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct ShellRun {
    double seconds;
    long maxRssKiB;
};

ShellRun runShell(const QString& path, const QString& sql, const char* out)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const int sink = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(sink, 1);
        const QByteArray file = QFile::encodeName(path);
        const QByteArray statement = sql.toUtf8();
        execlp("sqlite3", "sqlite3", file.constData(), statement.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sqlite3 failed (is it installed?)");
    return {seconds, usage.ru_maxrss};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// An exception ends the run, its text printed by the runtime's terminate.
int main(int argc, char* argv[]) // NOLINT(bugprone-exception-escape)
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("billing.db"));
    fill(path);
    const QString sql = SqlDialect::forProvider(Connection::Provider::Sqlite).selectAutomaticCandidates(first, last);

    // The rows' text: the shell's output without its separators and line ends.
    const QByteArray outPath = QFile::encodeName(dir.filePath(QStringLiteral("shell.out")));
    runShell(path, sql, outPath.constData());
    QFile shellOut(QString::fromLocal8Bit(outPath));
    shellOut.open(QIODevice::ReadOnly);
    const QByteArray printed = shellOut.readAll();
    const qsizetype shellRows = printed.count('\n');
    const qsizetype textBytes = printed.size() - printed.count('|') - shellRows;
    const qsizetype utf16Bytes = 2 * (QString::fromUtf8(printed).size() - printed.count('|') - shellRows);

    Connection connection;
    Connection::Target target;
    target.provider = Connection::Provider::Sqlite;
    target.connectionString = path;
    connection.setTarget(target);
    connection.ensureOpen();
    DataSet list(connection);
    DataSetModel model(list);
    list.setSql(sql);

    std::vector<double> programSeconds;
    std::vector<double> shellSeconds;
    std::vector<double> addedMiB;
    std::vector<double> peakMiB;
    std::vector<double> keptMiB;
    std::vector<double> shellMiB;
    std::vector<double> sqliteMiB;
    std::vector<double> spilledMiB;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        list.close();
        malloc_trim(0);
        const long before = statusKiB("VmRSS");
        resetPeak();
        const sqlite3_int64 sqliteBefore = sqlite3_memory_used();
        sqlite3_memory_highwater(1);
        const long long writtenBefore = writtenBytes();
        QElapsedTimer timer;
        timer.start();
        list.open();
        programSeconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        spilledMiB.push_back(double(writtenBytes() - writtenBefore) / (1024.0 * 1024.0));
        sqliteMiB.push_back(double(sqlite3_memory_highwater(0) - sqliteBefore) / (1024.0 * 1024.0));
        rows = model.rowCount();
        addedMiB.push_back(double(statusKiB("VmRSS") - before) / 1024.0);
        peakMiB.push_back(double(statusKiB("VmHWM") - before) / 1024.0);
        malloc_trim(0);
        keptMiB.push_back(double(statusKiB("VmRSS") - before) / 1024.0);

        const ShellRun shell = runShell(path, sql, "/dev/null");
        shellSeconds.push_back(shell.seconds);
        shellMiB.push_back(double(shell.maxRssKiB) / 1024.0);
    }
    if (rows != shellRows)
        std::fprintf(stderr, "warning: the program selected %d rows, the shell printed %lld\n", rows,
                     static_cast<long long>(shellRows));

    const double program = median(programSeconds);
    const double shell = median(shellSeconds);
    const double textMiB = double(textBytes) / (1024.0 * 1024.0);
    const double utf16MiB = double(utf16Bytes) / (1024.0 * 1024.0);
    const double storeMiB = double(list.rows().byteSize()) / (1024.0 * 1024.0);
    const auto against = [&](double mib) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f MiB (%.2f x UTF-8, %.2f x UTF-16)", mib, mib / textMiB, mib / utf16MiB);
        return std::string(text);
    };
    std::printf("selection of %d readings into the upload list, medians of %d interleaved runs\n", rows, runs);
    std::printf("  time    program %.3f s   anchor sqlite3 shell, same SELECT %.3f s   ratio %.2f\n", program, shell,
                program / shell);
    std::printf("  anchor  the rows' text %.1f MiB as UTF-8, %.1f MiB as UTF-16\n", textMiB, utf16MiB);
    std::printf("  memory  the row store itself %s\n", against(storeMiB).c_str());
    std::printf("          the selection keeps %s; resident after it, freed memory not given back, %s\n",
                against(median(keptMiB)).c_str(), against(median(addedMiB)).c_str());
    std::printf("          peak while the rows come in %s;   sqlite3 shell max RSS %.1f MiB\n",
                against(median(peakMiB)).c_str(), median(shellMiB));
    std::printf(
        "          of it SQLite's own memory at its highest %.1f MiB; written to its temporary files %.1f MiB\n",
        median(sqliteMiB), median(spilledMiB));
    return 0;
}
