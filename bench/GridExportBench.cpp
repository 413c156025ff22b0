// Exporting a grid over SQLite data as the window does: the register grid's eight columns over
// a data set of 65,000 rows read from a SQLite file (date-times stored as text), taken from the
// grid and written to a file by the export job, with TZ removed from the environment as users
// run the program. Each format's figure stands beside its anchor, measured in the same run and
// alternating with it: for txt, csv, htm and rtf a `cp` of a file of the written file's size,
// and that `cp` followed by `sync` of the copy (the export flushes its file to the disk before
// putting it in the old one's place, which a bare `cp` does not), and a `cp` onto an existing
// copy of it (each export after the first replaces a file of its own size); for xls LibreOffice's
// headless conversion of the same rows from csv to xls (when `soffice` is installed;
// bench/export-anchor checks that and runs this program), printed with its start-up and without
// it: a conversion of the header and one row, run beside each full one, is taken for the
// program's start and end, and the ratio is given against both. Memory: the peak
// resident size the export adds, beside the file's size (the pieces of the file on their way
// to the disk included).
//
// Usage: bench_grid_export [RUNS] [ROWS] [FORMATS] [FOLDER]
//   FORMATS: extensions, comma-separated, or "all" (the default); FOLDER: where the written
//   files are kept (export.xls, ...), to compare them between builds.
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "export/ExportFormat.h"
#include "export/ExportJob.h"
#include "export/ExportSnapshot.h"
#include "export/GridExportTable.h"
#include "platform/FileReplacement.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tevrok;

void check(bool ok, const QSqlQuery& query)
{
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString());
}

void fill(const QString& path, int rows)
{
    const QString name = QStringLiteral("bench-fill");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery query(db);
        check(
            query.exec(QStringLiteral("create table qarvo_yhinfo (stationNo varchar(50), tzh varchar(20), "
                                      "hm varchar(300), dz varchar(300), autobit bit, zs int, sl int, cbrq datetime)")),
            query);
        db.transaction();
        check(query.prepare(QStringLiteral("insert into qarvo_yhinfo values (?,?,?,?,?,?,?,?)")), query);
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        for (int row = 0; row < rows; ++row) {
            query.addBindValue(QStringLiteral("0012%1").arg(row, 6, 10, QLatin1Char('0')));
            query.addBindValue(QString::number(100000 + row));
            query.addBindValue(QStringLiteral("用户%1").arg(row));
            query.addBindValue(QStringLiteral("幸福路%1号 \"东\"区, 单元%2").arg(row % 900).arg(row % 7));
            query.addBindValue(row % 3 != 0);
            query.addBindValue(1000 + row % 9000);
            query.addBindValue(row % 100);
            query.addBindValue(start.addSecs(qint64(row) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            check(query.exec(), query);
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

// Runs a program with its output thrown away; returns the seconds it took.
double timed(const std::vector<std::string>& arguments)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, 1);
        dup2(sink, 2);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + arguments.front());
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Export {
    double seconds;
    double addedMiB;
};

// What the export command does once the file is chosen: the rows taken from the grid on this
// thread, then the job writing and replacing the file (on its own thread in the window).
Export exportGrid(const DataGrid& grid, ExportFormat::Type type, const QString& path)
{
    malloc_trim(0);
    const long before = statusKiB("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    QElapsedTimer timer;
    timer.start();
    ExportJob job(GridExportTable(grid, QStringLiteral("用户信息表")).snapshot(), type, path);
    job.run();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (job.outcome() != ExportJob::Outcome::Written)
        throw std::runtime_error(job.error().toStdString());
    return {seconds, double(statusKiB("VmHWM") - before) / 1024.0};
}

// The parts of the export's time, measured apart: writing the format into memory from the
// snapshot, and the safe replacement of the file with those bytes (new file, write, flush of the
// file to the disk, rename, flush of the folder: two flushes, which cp does not do). The export
// itself writes the file as the format is made, on a thread of its own, so that it takes less
// than the two parts one after the other.
struct Parts {
    double formatSeconds;
    double replaceSeconds;
};

Parts exportParts(const DataGrid& grid, ExportFormat::Type type, const QString& path)
{
    const std::unique_ptr<ExportSnapshot> snapshot = GridExportTable(grid, QStringLiteral("用户信息表")).snapshot();
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ExportFormat::write(type, *snapshot, buffer);
    }
    const double format = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    platform::FileReplacement(path.toStdString()).write(std::string_view(bytes.constData(), size_t(bytes.size())));
    return {format, double(timer.nsecsElapsed()) / 1e9};
}

} // namespace

// An exception ends the run, its text printed by the runtime's terminate.
int main(int argc, char* argv[]) // NOLINT(bugprone-exception-escape)
{
    unsetenv("TZ");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 65000;
    const QStringList formats =
        argc > 3 && std::string(argv[3]) != "all" ? QString::fromLocal8Bit(argv[3]).split(u',') : QStringList();
    const QString keep = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    QTemporaryDir dir;
    const QString databasePath = dir.filePath(QStringLiteral("billing.db"));
    fill(databasePath, rows);
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, databasePath, {}});
    DataSet register_(connection);
    register_.setSql(QStringLiteral("select * from qarvo_yhinfo"));
    register_.open();
    DataSetModel model(register_);
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumns({{"序号", "", 46, true},
                     {"平台编号", "stationNo", 93, true},
                     {"台账号", "tzh", 70, true},
                     {"用户名", "hm", 158, true},
                     {"地址", "dz", 88, true},
                     {"读数", "zs", 80, true},
                     {"水量", "sl", 82, true},
                     {"抄表日期", "cbrq", 162, true}});
    grid.setFooterCountField(QStringLiteral("stationNo"));

    const bool haveOffice = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
    // LibreOffice's conversion reads the same rows from the export's own csv.
    const QString csvPath = dir.filePath(QStringLiteral("rows.csv"));
    exportGrid(grid, ExportFormat::Csv, csvPath);
    // LibreOffice's start and end alone: the same conversion of the header and the first row.
    const QString oneRowPath = dir.filePath(QStringLiteral("one-row.csv"));
    {
        QFile all(csvPath);
        QFile one(oneRowPath);
        if (!all.open(QIODevice::ReadOnly) || !one.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot make the one-row csv");
        one.write(all.readLine());
        one.write(all.readLine());
    }
    const QString officeProfile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("office-profile"))).toString();
    const auto convert = [&](const QString& csv) {
        return timed({"soffice", "-env:UserInstallation=" + officeProfile.toStdString(), "--headless", "--convert-to",
                      "xls", "--outdir", dir.filePath(QStringLiteral("office")).toStdString(), csv.toStdString()});
    };
    if (haveOffice) // the first start of a new profile sets it up; not counted
        convert(csvPath);

    std::printf("export of %d rows x 8 columns from a grid over SQLite, TZ unset; medians of %d interleaved runs\n",
                rows, runs);
    for (int type = 0; type < ExportFormat::count; ++type) {
        const auto format = static_cast<ExportFormat::Type>(type);
        if (!formats.isEmpty() && !formats.contains(ExportFormat::extension(format)))
            continue;
        const QString path = dir.filePath(QStringLiteral("export.") + ExportFormat::extension(format));
        const QString copy = dir.filePath(QStringLiteral("copy"));
        std::vector<double> seconds;
        std::vector<double> added;
        std::vector<double> anchor;
        std::vector<double> startUp;
        std::vector<double> synced;
        std::vector<double> over;
        std::vector<double> formatting;
        std::vector<double> replacing;
        for (int run = 0; run < runs; ++run) {
            const Parts parts = exportParts(grid, format, path);
            formatting.push_back(parts.formatSeconds);
            replacing.push_back(parts.replaceSeconds);
            const Export done = exportGrid(grid, format, path);
            seconds.push_back(done.seconds);
            added.push_back(done.addedMiB);
            if (format == ExportFormat::Xls) {
                if (haveOffice) {
                    anchor.push_back(convert(csvPath));
                    startUp.push_back(convert(oneRowPath));
                }
            } else {
                QFile::remove(copy);
                anchor.push_back(timed({"cp", path.toStdString(), copy.toStdString()}));
                QFile::remove(copy);
                const double cp = timed({"cp", path.toStdString(), copy.toStdString()});
                synced.push_back(cp + timed({"sync", copy.toStdString()}));
                // The export above replaced a file of its own size, whose cached pages the system
                // frees as it goes; cp onto the copy left by the line before does the same.
                over.push_back(timed({"cp", path.toStdString(), copy.toStdString()}));
            }
        }
        const double fileMiB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
        const double figure = median(seconds);
        std::printf("  %s  %8.1f ms  ", ExportFormat::extension(format).toLatin1().constData(), figure * 1000);
        if (anchor.empty()) {
            std::printf("anchor LibreOffice csv->xls: soffice not installed        ");
        } else if (format == ExportFormat::Xls) {
            // Without the start: each run's full conversion less the one-row one beside it.
            std::vector<double> work;
            for (std::size_t i = 0; i < anchor.size(); ++i)
                work.push_back(anchor[i] - startUp[i]);
            std::printf("anchor LibreOffice csv->xls with its start %8.1f ms  ratio %6.2f"
                        "\n        LibreOffice's start and end alone (a one-row conversion) %8.1f ms"
                        "\n        anchor LibreOffice csv->xls without them %8.1f ms  ratio %6.2f  ",
                        median(anchor) * 1000, median(anchor) / figure, median(startUp) * 1000, median(work) * 1000,
                        median(work) / figure);
        } else {
            std::printf("anchor cp of the file %8.1f ms  ratio %6.2f  ", median(anchor) * 1000,
                        figure / median(anchor));
        }
        if (!synced.empty())
            std::printf("\n        anchor cp + sync of the copy %8.1f ms  ratio %6.2f  ", median(synced) * 1000,
                        figure / median(synced));
        if (!over.empty())
            std::printf("\n        anchor cp over a copy of it  %8.1f ms  ratio %6.2f  ", median(over) * 1000,
                        figure / median(over));
        std::printf("| file %6.1f MiB, export adds %6.1f MiB (%.2f x the file)\n", fileMiB, median(added),
                    median(added) / fileMiB);
        std::printf("        apart: the format into memory %.1f ms, the safe replacement of the file with it %.1f ms\n",
                    median(formatting) * 1000, median(replacing) * 1000);
        if (!keep.isEmpty()) {
            const QString kept = QDir(keep).filePath(QFileInfo(path).fileName());
            QFile::remove(kept);
            if (!QFile::copy(path, kept))
                throw std::runtime_error("cannot keep " + kept.toStdString());
        }
    }
    std::printf("  (xls ratio is the anchor's time over the export's, the others the export's over the anchor's)\n");
    return 0;
}
