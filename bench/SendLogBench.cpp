// The send-log page on a utility's send log of years (bench/seed-sendlog makes one: 18.25 M rows
// for 50,000 customers over a year): opening 报送记录 (the newest 1000), a platform number, today's
// range and a year's range, each with the page and its grid as the window has them (offscreen).
// For each: the time from the reload to the first rows in the grid, and to the footer's count;
// the longest the window's thread went without handling its events meanwhile (a 5 ms timer's
// lateness); and what the resident memory grew by with the first rows in, and with a grid
// scrolled through 20 pages. Beside them, from the same run and alternating with it, the anchor:
// the sqlite3 shell running the page's first statement (the same text with its values written
// in) on the same indexed table, as a process (its start included) and by its own timer, and the
// shell's count(*) of the range. Medians of the runs.
//
// Usage: bench_sendlog DATABASE [RUNS]   (DATABASE from bench/seed-sendlog; sqlite3 on the PATH)
// The program's indexes are made first when the database lacks them (minutes at 18 M rows).
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/ProgramTables.h"
#include "data/SendLogList.h"
#include "data/SqlDialect.h"
#include "log/ActivityLog.h"
#include "pages/sendlog/SendLogPage.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include <malloc.h>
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

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// The statement with its values written in, as the shell takes it.
std::string literal(const BoundStatement& statement, const SqlDialect& sql)
{
    QString text;
    qsizetype value = 0;
    for (const QChar c : statement.sql) {
        if (c != u'?') {
            text += c;
            continue;
        }
        const QVariant bound = sql.parameterValue(statement.values.value(value++));
        if (bound.typeId() == QMetaType::QString)
            text += u'\'' + bound.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
        else
            text += bound.toString();
    }
    return text.toStdString();
}

// The shell as a process: its wall time, and its own timer's real time for the statement.
struct Shell {
    double processMs = -1;
    double statementMs = -1;
};

Shell shell(const std::string& database, const std::string& statement)
{
    int output[2];
    int input[2];
    if (pipe(output) != 0 || pipe(input) != 0)
        throw std::runtime_error("pipe");
    // The shell times the statements it reads, not the one of its command line.
    const std::string script = ".timer on\n" + statement + ";\n";
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        dup2(input[0], 0);
        close(output[0]);
        close(input[1]);
        execlp("sqlite3", "sqlite3", database.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    close(input[0]);
    if (write(input[1], script.data(), script.size()) != ssize_t(script.size()))
        throw std::runtime_error("cannot write to sqlite3");
    close(input[1]);
    // The rows are read and dropped; the timer's line comes last.
    std::string printed;
    char buffer[65536];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, std::size_t(got));
        if (printed.size() > 2 * sizeof buffer)
            printed.erase(0, printed.size() - sizeof buffer);
    }
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Shell result;
    result.processMs = double(timer.nsecsElapsed()) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sqlite3 failed (is it installed?)");
    const std::size_t real = printed.rfind("Run Time: real ");
    if (real != std::string::npos)
        result.statementMs = std::stod(printed.substr(real + 15)) * 1000;
    return result;
}

struct Case {
    const char* name;
    SqlDialect::SendLogFilter filter;
};

struct Run {
    double firstRowsMs = -1;
    double countMs = -1;
    double longestStallMs = -1;
    double firstRowsKiB = -1;
    double scrolledKiB = -1;
};

// The window's page on the database, as the window makes it.
class Window {
public:
    explicit Window(const QString& database)
        : log_(&memo_, &autoSave_, &idleClose_, QStringLiteral("/tmp/bench_sendlog-log")),
          page_(SendLogPage::Context{
              connection_, list_,
              []() -> const SqlDialect& { return SqlDialect::forProvider(Connection::Provider::Sqlite); }, log_,
              operator_})
    {
        connection_.setTarget({Connection::Provider::Sqlite, database, {}});
        page_.resize(1000, 600);
        page_.show();
    }

    Run reload(const SqlDialect::SendLogFilter& filter)
    {
        auto* byDate = page_.findChild<QRadioButton*>(QStringLiteral("dateRange"));
        auto* allDates = page_.findChild<QRadioButton*>(QStringLiteral("allDates"));
        (filter.byDate ? byDate : allDates)->setChecked(true);
        if (filter.byDate) {
            page_.findChild<QDateEdit*>(QStringLiteral("fromDate"))->setDate(filter.firstDay);
            page_.findChild<QDateEdit*>(QStringLiteral("toDate"))->setDate(filter.lastDay);
        }
        page_.findChild<QLineEdit*>(QStringLiteral("conditionEdit"))->setText(filter.stationNo);
        list_.close();
        QApplication::processEvents();
        malloc_trim(0);
        const long before = residentKiB();

        Run run;
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6 - 5);
            sinceTick.start();
        });
        clock.start();
        sinceTick.start();
        tick.start(5);
        page_.refresh();
        while (page_.reading() || run.firstRowsMs < 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            if (run.firstRowsMs < 0 && list_.isOpen()) {
                // Painted: the next pass after the rows came.
                QApplication::processEvents();
                run.firstRowsMs = double(clock.nsecsElapsed()) / 1e6;
                malloc_trim(0);
                run.firstRowsKiB = double(residentKiB() - before);
            }
            if (clock.elapsed() > 600000)
                throw std::runtime_error("the reading did not end");
        }
        run.countMs = double(clock.nsecsElapsed()) / 1e6;
        tick.stop();
        run.longestStallMs = longest;
        for (int page = 0; page < 20 && list_.hasMoreRows(); ++page) {
            page_.grid()->scrollToBottom();
            list_.fetchMoreRows();
            while (page_.reading())
                QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        malloc_trim(0);
        run.scrolledKiB = double(residentKiB() - before);
        return run;
    }

private:
    Connection connection_;
    DataSet list_{connection_};
    QPlainTextEdit memo_;
    QTimer autoSave_;
    QTimer idleClose_;
    ActivityLog log_;
    QString operator_;
    SendLogPage page_;
};

} // namespace

// An exception ends the run, its text printed by the runtime's terminate.
int main(int argc, char* argv[]) // NOLINT(bugprone-exception-escape)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_sendlog DATABASE [RUNS]   (bench/seed-sendlog makes DATABASE)\n");
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const SqlDialect& sql = SqlDialect::forProvider(Connection::Provider::Sqlite);
    {
        Connection connection;
        connection.setTarget({Connection::Provider::Sqlite, database, {}});
        DataSet scratch(connection);
        ProgramTables::ensureIndexes(scratch, sql,
                                     [](const QString& text) { std::printf("%s\n", text.toUtf8().constData()); });
    }
    // The newest day in the log is "today"; its year is the range of a year.
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, database, {}});
    DataSet probe(connection);
    probe.setSql(QStringLiteral("select max(sendtime) as last from qarvo_sendlog"));
    probe.open();
    const QDate today = probe.dateTime(QStringLiteral("last")).date();
    probe.setSql(QStringLiteral("select stationNo from qarvo_sendlog order by xh desc limit 1 offset 12344"));
    probe.open();
    const QString station = probe.text(QStringLiteral("stationNo"));
    probe.close();

    const Case cases[] = {
        {"opening 报送记录 (newest 1000)", {}},
        {"a platform number", {station, false, {}, {}}},
        {"today's range", {{}, true, today, today}},
        {"a year's range", {{}, true, today.addDays(-364), today}},
    };
    std::printf("send-log page over %s; medians of %d runs, each beside the sqlite3 shell\n",
                database.toLocal8Bit().constData(), runs);
    Window window(database);
    for (const Case& c : cases) {
        std::vector<double> firstRows, counted, stalls, firstKiB, scrolledKiB, shellProcess, shellStatement, shellCount;
        const std::string first =
            literal(sql.selectSendLogPage(c.filter, SqlDialect::SendLogPosition{}, SendLogList::pageRows), sql);
        QString where = c.filter.stationNo.isEmpty() ? QString() : QStringLiteral("stationNo='%1'").arg(station);
        if (c.filter.byDate)
            where +=
                QStringLiteral("%1sendtime>='%2' and sendtime<'%3'")
                    .arg(where.isEmpty() ? QString() : QStringLiteral(" and "), c.filter.firstDay.toString(Qt::ISODate),
                         c.filter.lastDay.addDays(1).toString(Qt::ISODate));
        const std::string count = QStringLiteral("select count(*) from %1")
                                      .arg(where.isEmpty() ? QStringLiteral("(select 1 from qarvo_sendlog limit 1000)")
                                                           : QStringLiteral("qarvo_sendlog where ") + where)
                                      .toStdString();
        for (int i = 0; i < runs; ++i) {
            const Run run = window.reload(c.filter);
            firstRows.push_back(run.firstRowsMs);
            counted.push_back(run.countMs);
            stalls.push_back(run.longestStallMs);
            firstKiB.push_back(run.firstRowsKiB);
            scrolledKiB.push_back(run.scrolledKiB);
            const Shell page = shell(database.toStdString(), first);
            shellProcess.push_back(page.processMs);
            shellStatement.push_back(page.statementMs);
            shellCount.push_back(shell(database.toStdString(), count).statementMs);
        }
        std::printf("  %s\n", c.name);
        std::printf("    first rows in the grid %8.1f ms   anchor sqlite3 shell, first page: process %6.1f ms "
                    "(ratio %.2f), statement %6.2f ms\n",
                    median(firstRows), median(shellProcess), median(firstRows) / median(shellProcess),
                    median(shellStatement));
        std::printf("    footer's count         %8.1f ms   anchor sqlite3 shell count(*) %8.1f ms\n", median(counted),
                    median(shellCount));
        std::printf("    longest the window went without handling events %6.1f ms\n", median(stalls));
        std::printf("    memory added: first rows %7.1f MiB, after 20 pages scrolled %7.1f MiB\n",
                    median(firstKiB) / 1024, median(scrolledKiB) / 1024);
    }
    return 0;
}
