// The program's window at rest beside a minimal Qt Widgets main window with a table in the same
// font (bench_minimal_window), each started as its own process on an X server of the bench's
// own (Xvfb), alternately: the time from the start of the process until its window is mapped
// (seen through xdotool, polled as fast as it answers, a few milliseconds), and the resident
// memory once it rests (8 s after the start, past the program's start-up initialisation).
// Medians of the runs. In the same runs, the program twice more: with a busy day's log of
// 11 MB (its start beside the empty installation's), and with a register of 200,000 customers
// whose readings make an upload list of 200,000 rows, both shown once (the register page, then
// the upload page's selection) before it rests (its memory beside the minimal window's plus the
// UTF-8 text of the rows of both lists).
//
// Usage: bench_resting_window [RUNS] [ANOTHER-TEVROK]   (the second program, an older build say,
// is measured in the same runs beside the two)
#include "MainWindowPoints.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "XInput.h"
#include "XvfbServer.h"
#include "data/SqliteDialect.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tevrok::testing;

long residentKiB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

struct Run {
    double mappedMs = -1;
    double residentMiB = -1;
};

// Waits until the program has taken less than 20 ms of processor time in a second.
void waitForRest(const ProgramProcess& program)
{
    double before = program.processorSeconds();
    for (int second = 0; second < 180; ++second) {
        std::this_thread::sleep_for(1s);
        const double now = program.processorSeconds();
        if (now < 0 || now - before < 0.02)
            return;
        before = now;
    }
}

// What is done in the mapped window before it rests.
using Showing = std::function<void(const XInput& input, const QString& window, const ProgramProcess& program)>;

Run measure(const ProgramInstallation& installation, const XvfbServer& display, const QString& executable,
            const QString& title, const Showing& showing)
{
    ProgramProcess program(installation, display, executable);
    const XInput input(display);
    Run run;
    QString window;
    while (program.age() < 20s) {
        window = input.waitForWindow(program.pid(), title, 0ms);
        if (!window.isEmpty()) {
            run.mappedMs = std::chrono::duration<double, std::milli>(program.age()).count();
            break;
        }
    }
    program.waitUntilAge(8s);
    if (showing && !window.isEmpty()) {
        showing(input, window, program);
        waitForRest(program);
    }
    run.residentMiB = double(residentKiB(program.pid())) / 1024.0;
    program.kill();
    return run;
}

// count customers in automatic mode with a reading each of the last hour, as the upload page's
// selection of yesterday and today finds them.
void addCustomers(const ProgramInstallation& installation, int count)
{
    const QString numbers =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ").arg(count);
    installation.execute(numbers + QStringLiteral("insert into qarvo_yhinfo (stationNo, tzh, hm, dz, autobit) "
                                                  "select ? || printf('%06d', i), printf('%06d', i), '用户' || i, "
                                                  "'测试路' || i || '号', 1 from n"),
                         {ProgramInstallation::companyCode});
    installation.execute(numbers + QStringLiteral("insert into sf_yhsf (tzh, zs, sl, cbrq, sf) "
                                                  "select printf('%06d', i), 100 + i, 3 + i % 50, "
                                                  "datetime('now', 'localtime', '-' || (i % 3600) || ' seconds'), "
                                                  "12.5 from n"));
}

// The UTF-8 bytes of the cells' texts of a select's rows.
double textMiB(const ProgramInstallation& installation, const QString& select)
{
    qint64 bytes = 0;
    for (const QStringList& row : installation.rows(select))
        for (const QString& cell : row)
            bytes += cell.toUtf8().size();
    return double(bytes) / (1024.0 * 1024.0);
}

// A busy day's log: 50,000 reports of two lines each.
void writeDaysLog(const ProgramInstallation& installation, qint64 bytes)
{
    QDir(installation.folder()).mkpath(QStringLiteral("log"));
    QFile log(installation.filePath(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                    QStringLiteral("_qarvo.log")));
    if (!log.open(QIODevice::WriteOnly))
        return;
    const QByteArray lines =
        QStringLiteral("2026-12-20 08:00:00.000  --- 数据：{\"sbbh\":\"SB00012345\",\"ds\":1234,"
                       "\"yhmc\":\"张三\",\"dz\":\"幸福路12号\"}\r\n2026-12-20 08:00:00.052  --- 结果："
                       "{\"code\":200,\"msg\":\"成功\"}\r\n")
            .toUtf8();
    for (qint64 written = 0; written < bytes; written += lines.size())
        log.write(lines);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString other = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!XvfbServer::installed()) {
        std::fprintf(stderr, "Xvfb is missing (scripts/setup installs it)\n");
        return 1;
    }
    const XvfbServer display;
    const ProgramInstallation installation;
    const QString minimal = QStringLiteral("bench_minimal_window");
    QFile::copy(QCoreApplication::applicationDirPath() + u'/' + minimal, installation.executable(minimal));
    if (!other.isEmpty())
        QFile::copy(other, installation.executable(QStringLiteral("tevrok-other")));

    constexpr qint64 daysLogBytes = 11 * 1024 * 1024;
    const ProgramInstallation busyDay;
    writeDaysLog(busyDay, daysLogBytes);

    constexpr int customers = 200000;
    const ProgramInstallation largeLists;
    addCustomers(largeLists, customers);
    const tevrok::SqliteDialect sql;
    const double rowsTextMiB =
        textMiB(largeLists, sql.selectRegister()) +
        textMiB(largeLists, sql.selectAutomaticCandidates(QDate::currentDate().addDays(-1), QDate::currentDate()));
    const Showing bothLists = [](const XInput& input, const QString& window, const ProgramProcess& program) {
        input.click(window, MainWindowPoints::registerPageButton);
        waitForRest(program);
        input.click(window, MainWindowPoints::uploadPageButton);
    };

    struct Subject {
        const ProgramInstallation& installation;
        QString executable;
        QString title;
        const char* name;
        Showing showing;
        std::vector<double> mapped;
        std::vector<double> resident;
    };
    const QString tevrok = QStringLiteral("tevrok");
    const QString caption = QStringLiteral("dezaviz");
    std::vector<Subject> subjects = {
        {installation, tevrok, caption, "tevrok", {}, {}, {}},
        {installation, minimal, QStringLiteral("minimal window"), "anchor: minimal window", {}, {}, {}},
        {busyDay, tevrok, caption, "tevrok, 11 MB day's log", {}, {}, {}},
        {largeLists, tevrok, caption, "tevrok, 200,000-row lists", bothLists, {}, {}}};
    if (!other.isEmpty())
        subjects.push_back({installation, QStringLiteral("tevrok-other"), caption, "the other tevrok", {}, {}, {}});
    for (int i = 0; i < runs; ++i) {
        for (Subject& subject : subjects) {
            const Run run = measure(subject.installation, display, subject.executable, subject.title, subject.showing);
            subject.mapped.push_back(run.mappedMs);
            subject.resident.push_back(run.residentMiB);
        }
    }
    std::printf("resting window on Xvfb, medians of %d interleaved runs\n", runs);
    const double anchorMapped = median(subjects[1].mapped);
    const double anchorResident = median(subjects[1].resident);
    for (const Subject& subject : subjects)
        std::printf("  %-26s start to mapped %7.1f ms (%.2f x the anchor)   resident %6.1f MiB (%.2f x the anchor)\n",
                    subject.name, median(subject.mapped), median(subject.mapped) / anchorMapped,
                    median(subject.resident), median(subject.resident) / anchorResident);
    const double emptyMapped = median(subjects[0].mapped);
    std::printf("  the 11 MB day's log: start to mapped %+.1f ms beside the empty installation's %.1f ms\n",
                median(subjects[2].mapped) - emptyMapped, emptyMapped);
    const double largeResident = median(subjects[3].resident);
    std::printf("  the 200,000-row register and upload list: the rows' UTF-8 text %.1f MiB; resident %.1f MiB is "
                "%.2f x (the minimal window + the text, %.1f MiB), and less the text %.2f x the minimal window\n",
                rowsTextMiB, largeResident, largeResident / (anchorResident + rowsTextMiB),
                anchorResident + rowsTextMiB, (largeResident - rowsTextMiB) / anchorResident);
    return 0;
}
