// The running program killed with SIGKILL at the moments where a file or a row is half made:
// in the middle of saving a large day's log, and between the platform's answer and the
// send-log insert. What it leaves must be whole: the day's log is the file before the save or
// the file after it, and every report the platform received has its send-log row, its row kept
// for the next start or its journal entry, which the next start makes a row.
//
// Each test makes several runs at random moments; TEVROK_KILL_RUNS sets how many (for a longer
// campaign outside the suite), TEVROK_KILL_PROGRAM which program the report test kills. Every
// run prints what it did and what was lost.
#include "DayLog.h"
#include "ProgramInstallation.h"
#include "ProgramProcess.h"
#include "ProgramTest.h"
#include "data/PendingSendLog.h"
#include "fixtures/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace tevrok::testing {
namespace {

using namespace std::chrono_literals;

int runsOr(int fallback)
{
    bool ok = false;
    const int runs = qEnvironmentVariableIntValue("TEVROK_KILL_RUNS", &ok);
    return ok && runs > 0 ? runs : fallback;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Whether the process holds a file open in the log folder other than the day's file itself:
// the copy a save writes before it replaces the file (an unnamed O_TMPFILE on Linux, which a
// kill removes with the process).
bool writingInto(qint64 pid, const QString& logFolder, const QString& dayFile)
{
    const QByteArray fds = QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit();
    DIR* dir = ::opendir(fds.constData());
    if (!dir)
        return false;
    bool writing = false;
    while (const dirent* entry = ::readdir(dir)) {
        char target[4096];
        const QByteArray link = fds + '/' + entry->d_name;
        const ssize_t size = ::readlink(link.constData(), target, sizeof target - 1);
        if (size <= 0)
            continue;
        const QString path = QString::fromLocal8Bit(target, size);
        if (path.startsWith(logFolder + u'/') && path != dayFile)
            writing = true;
    }
    ::closedir(dir);
    return writing;
}

// The copies a write killed before its rename leaves beside the file (hidden, ".name.XXXXXX").
// They are never taken for the file; each run removes them so that the next one starts clean.
QStringList leftCopies(const QString& folder, const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    return QDir(folder).entryList({QLatin1Char('.') + name + QStringLiteral(".*"), name + QStringLiteral(".*")},
                                  QDir::Files | QDir::Hidden);
}

int removeLeftCopies(const QString& folder, const QString& file)
{
    const QStringList copies = leftCopies(folder, file);
    for (const QString& copy : copies)
        QFile::remove(folder + u'/' + copy);
    return static_cast<int>(copies.size());
}

class ProgramKill : public ProgramTest {};

// A day's log of about 20 MB from earlier runs; the first auto-save, 5 s after the window is
// made, rewrites all of it. The kill comes at a random moment from when the save's copy appears
// beside the file: the file must then be byte for byte the old one, or the old one followed by
// this run's lines.
TEST_F(ProgramKill, DuringASaveOfALargeDaysLogTheFileIsTheOldOrTheNewWholeFile)
{
    const int runs = runsOr(3);
    ProgramInstallation installation;
    const QString logFolder = installation.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(logFolder));
    const DayLog dayLog(installation.folder());
    const QString dayFile = QFileInfo(dayLog.path()).absoluteFilePath();
    {
        QByteArray earlier;
        const QByteArray stamp =
            QDateTime::currentDateTime().addSecs(-7200).toString("yyyy-MM-dd hh:mm:ss.zzz").toUtf8();
        for (int i = 0; earlier.size() < 20 * 1024 * 1024; ++i)
            earlier += "\r\n" + stamp + " --- 数据：{\"volume\": " + QByteArray::number(i) +
                       ",\"stationNo\": \"00120001\",\"readTime\": \"2024-01-01 08:00:00\"}\r\n" + stamp +
                       " --- 结果：{\"code\":200,\"msg\":\"上报成功\"}\r\n";
        QFile file(dayLog.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }

    int midWrite = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        const QByteArray before = contentOf(dayLog.path());
        ProgramProcess program(installation, display());
        // The save has begun once its copy is open.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool seen = false;
        while (!(seen = writingInto(program.pid(), logFolder, dayFile)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100us);
        ASSERT_TRUE(seen) << "no save seen\n" << program.output().toStdString();
        const int delayUs = QRandomGenerator::global()->bounded(100000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        const bool cutOff = writingInto(program.pid(), logFolder, dayFile);
        program.kill();
        EXPECT_FALSE(program.exitedNormally());
        midWrite += cutOff ? 1 : 0;
        const QByteArray after = contentOf(dayLog.path());
        bool whole = after == before;
        if (!whole && after.startsWith(before) && after.endsWith("\r\n")) {
            // This run's part: the empty line that opens it, then stamped lines.
            const QList<QByteArray> added = after.mid(before.size()).chopped(2).split('\n');
            whole = added.first() == "\r";
            for (qsizetype i = 1; i < added.size(); ++i)
                whole = whole && DayLog::stampOf(QString::fromUtf8(added[i])).isValid();
        }
        EXPECT_TRUE(whole) << "torn: " << before.size() << " bytes before, " << after.size() << " after";
        std::cout << "[ kill during save ] run " << run + 1 << ": killed " << delayUs << " us after the save began, "
                  << (cutOff ? "inside the write" : "after the write") << ", file "
                  << (after == before ? "as before" : "the new whole file") << ", lines lost " << (whole ? 0 : -1)
                  << ", partial copies left " << removeLeftCopies(logFolder, dayFile) << std::endl;
    }
    std::cout << "[ kill during save ] " << runs << " runs, " << midWrite << " killed inside the write" << std::endl;
}

// The automatic upload of five readings, killed a random few milliseconds after the platform
// answered a random one of them: between the answer and the insert, or just after it.
// The reports a run left journalled (the send journal beside the pending file), by their text,
// each once (a report's posting entry and its outcome follow each other).
QStringList journalled(const QString& logFolder)
{
    QStringList result;
    for (const QByteArray& line : contentOf(logFolder + QStringLiteral("/send_journal.txt")).split('\n'))
        if (!line.trimmed().isEmpty()) {
            const QString report = QJsonDocument::fromJson(line).object().value(QStringLiteral("sendjson")).toString();
            if (!result.contains(report))
                result << report;
        }
    return result;
}

// The window's automatic upload and tevrok-upload, each killed with SIGKILL or asked to end with
// SIGTERM (every other run) at a random moment from 0 to 20 ms after the answer to a random report. Every report
// the platform received has its send-log row, its pending row or its journal entry; after the
// next start every one has its row, none twice. SIGTERM ends the run without a further report
// and leaves nothing to recover.
TEST_F(ProgramKill, ReportsTheProgramWasKilledOrStoppedAroundAreNeverUnrecorded)
{
    const int runs = runsOr(2);
    constexpr int customers = 5;
    const QString answer = QStringLiteral(R"({"code":200,"msg":"上报成功"})");
    // TEVROK_KILL_PROGRAM (tevrok-upload or window) limits a campaign to one of them.
    const QString only = qEnvironmentVariable("TEVROK_KILL_PROGRAM");
    for (const bool window : {false, true}) {
        const char* const program = window ? "window" : "tevrok-upload";
        if (!only.isEmpty() && only != QLatin1String(program))
            continue;
        int unrecorded = 0;
        int unrecordedAfterStart = 0;
        int recoveredRuns = 0;
        for (int run = 0; run < runs; ++run) {
            SCOPED_TRACE(run);
            ProgramInstallation installation;
            installation.addAutomaticCustomers(customers, QDateTime::currentDateTime().addSecs(-3600));

            // Each signal in every other run, so that the suite's two runs have one of each.
            const int signal = run % 2 == 0 ? SIGKILL : SIGTERM;
            const int killAt = QRandomGenerator::global()->bounded(1, customers + 1);
            const int delayUs = QRandomGenerator::global()->bounded(20000);
            std::atomic<qint64> pid{0};
            std::atomic<int> answered{0};
            std::vector<std::thread> killers;
            LoopbackServer platform;
            platform.server().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
                response.set_content(answer.toStdString(), "application/json");
                if (++answered == killAt)
                    killers.emplace_back([&pid, delayUs, signal] {
                        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                        ::kill(static_cast<pid_t>(pid.load()), signal);
                    });
            });
            platform.start();
            installation.setPlatform(QString::fromStdString(platform.url("/waterConservation/useWater/")),
                                     QStringLiteral("key-1"));
            if (window) {
                installation.writeConfiguration(QTime::currentTime().addSecs(6));
                ProgramProcess process(installation, display());
                pid = process.pid();
                ASSERT_TRUE(process.waitForExit(90s)) << "did not end: " << process.output().toStdString();
            } else {
                installation.writeConfiguration();
                QProcess process;
                process.setWorkingDirectory(installation.folder());
                process.start(installation.executable(QStringLiteral("tevrok-upload")), {});
                ASSERT_TRUE(process.waitForStarted());
                pid = process.processId();
                ASSERT_TRUE(process.waitForFinished(90000)) << "did not end";
            }
            for (std::thread& killer : killers)
                killer.join();
            platform.stop();

            const QString logFolder = installation.filePath(QStringLiteral("log"));
            QStringList posted;
            for (const auto& request : platform.requests())
                posted << QString::fromStdString(request.body);
            const auto rows = [&] {
                QStringList recorded;
                for (const QStringList& row : installation.rows(QStringLiteral("select sendjson from qarvo_sendlog")))
                    recorded << row[0];
                return recorded;
            };
            QStringList held = rows();
            const qsizetype inRows = held.size();
            for (const PendingSendLog::Row& row : PendingSendLog(logFolder).rows())
                held << row.values.sendJson;
            const QStringList inJournal = journalled(logFolder);
            held << inJournal;
            int lost = 0;
            for (const QString& body : posted)
                lost += held.contains(body) ? 0 : 1;
            unrecorded += lost;
            EXPECT_EQ(lost, 0) << "a report the platform received has no row, pending row or journal entry";
            EXPECT_EQ(posted.size(), killAt) << "a report went out after the signal";
            if (signal == SIGTERM) {
                EXPECT_EQ(inRows, posted.size()) << "asked to end, the program recorded what it sent";
                EXPECT_TRUE(inJournal.isEmpty());
            }

            // The next start records what was kept and journalled, 3 s after it.
            const bool toRecover = held.size() > inRows;
            if (toRecover) {
                ++recoveredRuns;
                installation.writeConfiguration();
                DayLog log(installation.folder());
                ProgramProcess restart(installation, display());
                EXPECT_TRUE(log.waitFor(QStringLiteral(" --- 补记发送记录"), 30s)) << log.dump().toStdString();
                restart.waitUntilAge(6s);
                restart.kill();
            }
            const QStringList recorded = rows();
            int lostAfterStart = 0;
            for (const QString& body : posted)
                lostAfterStart += recorded.contains(body) ? 0 : 1;
            unrecordedAfterStart += lostAfterStart;
            EXPECT_EQ(lostAfterStart, 0);
            for (const QString& body : recorded)
                EXPECT_TRUE(posted.contains(body)) << "a row for a report never posted: " << body.toStdString();
            std::cout << "[ kill after answer ] " << program << " run " << run + 1 << ": "
                      << (signal == SIGKILL ? "SIGKILL" : "SIGTERM") << " " << delayUs << " us after answer " << killAt
                      << " of " << customers << ": received " << posted.size() << ", rows " << inRows
                      << ", pending+journal " << held.size() - inRows << " (journal " << inJournal.size()
                      << "), unrecorded " << lost << "; after the next start rows " << recorded.size() << std::endl;
        }
        std::cout << "[ kill after answer ] " << program << ": " << runs << " runs, " << unrecorded
                  << " received reports without row, pending row or journal entry; " << recoveredRuns
                  << " runs recovered at the next start, " << unrecordedAfterStart << " without a row after it"
                  << std::endl;
    }
}

// The export writes through a copy that replaces the chosen file only when complete. A child
// process exporting 200,000 rows over an existing file is killed at a random moment of its
// write: the file must be the earlier one untouched, or the whole new export.
TEST(ExportKill, AKilledExportLeavesTheExistingFileUntouchedOrWhollyReplaced)
{
    const int runs = runsOr(5);
    constexpr int rows = 200000;
    QTemporaryDir folder;
    const QString path = QFileInfo(folder.filePath(QStringLiteral("用户信息.xls"))).absoluteFilePath();
    const QStringList arguments{path, QStringLiteral("0"), QString::number(rows)};
    const auto start = [&](QProcess& child) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TEVROK_EXPORT_CHILD), arguments);
        ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    };
    // A complete export, timed from the moment its copy is open to the end of the process.
    QByteArray complete;
    std::chrono::microseconds writing{};
    {
        QProcess child;
        start(child);
        std::optional<std::chrono::steady_clock::time_point> began;
        while (!child.waitForFinished(0)) {
            if (!began && writingInto(child.processId(), folder.path(), path))
                began = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(100us);
        }
        ASSERT_EQ(child.exitCode(), 0);
        ASSERT_TRUE(began) << "no write seen";
        writing = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *began);
        complete = contentOf(path);
        ASSERT_GT(complete.size(), 1024 * 1024);
    }
    const QByteArray earlier = "an earlier export, which the new one must replace whole or not at all\r\n";

    int inside = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        QProcess child;
        start(child);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool seen = false;
        while (!(seen = writingInto(child.processId(), folder.path(), path)) &&
               std::chrono::steady_clock::now() < deadline && child.state() == QProcess::Running)
            std::this_thread::sleep_for(100us);
        ASSERT_TRUE(seen) << "no write seen";
        // Most kills land inside the write, some after it.
        const qint64 latestUs = writing.count() * 5 / 4 + 1;
        const auto delayUs = static_cast<int>(QRandomGenerator::global()->bounded(latestUs));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        const bool cutOff = writingInto(child.processId(), folder.path(), path);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        inside += cutOff ? 1 : 0;

        const QByteArray after = contentOf(path);
        EXPECT_TRUE(after == earlier || after == complete) << after.size() << " bytes";
        std::cout << "[ kill during export ] run " << run + 1 << ": killed " << delayUs << " us after the write began, "
                  << (cutOff ? "inside the write" : "after the write") << ", file "
                  << (after == earlier    ? "untouched"
                      : after == complete ? "the whole new export"
                                          : "TORN")
                  << ", partial copies left " << removeLeftCopies(folder.path(), path) << std::endl;
    }
    std::cout << "[ kill during export ] " << runs << " runs, " << inside << " killed inside the write of "
              << writing.count() / 1000 << " ms" << std::endl;
}

} // namespace
} // namespace tevrok::testing
