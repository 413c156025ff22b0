// The program's window at rest beside a minimal Qt Widgets main window with a table in the same
// font (bench_minimal_window), each started as its own process on an X server of the bench's
// own (Xvfb), alternately: the time from the start of the process until its window is mapped
// (seen through xdotool, polled as fast as it answers, a few milliseconds), and the resident
// memory once it rests (8 s after the start, past the program's start-up initialisation).
// Medians of the runs.
//
// Usage: bench_resting_window [RUNS] [ANOTHER-TEVROK]   (the second program, an older build say,
// is measured in the same runs beside the two)
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "XInput.h"
#include "XvfbServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

Run measure(const ProgramInstallation& installation, const XvfbServer& display, const QString& executable,
            const QString& title)
{
    ProgramProcess program(installation, display, executable);
    const XInput input(display);
    Run run;
    while (program.age() < 20s) {
        if (!input.waitForWindow(program.pid(), title, 0ms).isEmpty()) {
            run.mappedMs = std::chrono::duration<double, std::milli>(program.age()).count();
            break;
        }
    }
    program.waitUntilAge(8s);
    run.residentMiB = double(residentKiB(program.pid())) / 1024.0;
    program.kill();
    return run;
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

    struct Subject {
        QString executable;
        QString title;
        const char* name;
        std::vector<double> mapped;
        std::vector<double> resident;
    };
    std::vector<Subject> subjects = {{QStringLiteral("tevrok"), QStringLiteral("dezaviz"), "tevrok", {}, {}},
                                     {minimal, QStringLiteral("minimal window"), "anchor: minimal window", {}, {}}};
    if (!other.isEmpty())
        subjects.push_back({QStringLiteral("tevrok-other"), QStringLiteral("dezaviz"), "the other tevrok", {}, {}});
    for (int i = 0; i < runs; ++i) {
        for (Subject& subject : subjects) {
            const Run run = measure(installation, display, subject.executable, subject.title);
            subject.mapped.push_back(run.mappedMs);
            subject.resident.push_back(run.residentMiB);
        }
    }
    std::printf("resting window on Xvfb, medians of %d interleaved runs\n", runs);
    const double anchorMapped = median(subjects[1].mapped);
    const double anchorResident = median(subjects[1].resident);
    for (const Subject& subject : subjects)
        std::printf("  %-24s start to mapped %7.1f ms (%.2f x the anchor)   resident %6.1f MiB (%.2f x the anchor)\n",
                    subject.name, median(subject.mapped), median(subject.mapped) / anchorMapped,
                    median(subject.resident), median(subject.resident) / anchorResident);
    return 0;
}
