#include "ProgramProcess.h"

#include "ProgramInstallation.h"
#include "WindowsEdition.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace tevrok::testing {

ProgramProcess::ProgramProcess(const ProgramInstallation& installation, const XvfbServer& display,
                               const QString& executable, const QProcessEnvironment& extra)
    : outputFile_(installation.filePath(executable + QStringLiteral(".output")))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test program itself runs offscreen; the program it starts must not.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("XAUTHORITY"), display.authority());
    environment.insert(QStringLiteral("HOME"), installation.folder());
    const QString runtime = installation.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), installation.folder());
    // TZ and the locale stay the test's: the program's log stamps and the test's clock must
    // be the same local time.
    if (executable == QStringLiteral("tevrok")) {
        // In the sanitizer build: on a real X server the window makes an OpenGL context, and
        // Mesa's driver leaks a block in it and is unloaded before LeakSanitizer reports, so no
        // suppression can name it. The window runs without the leak check (every other check
        // stays on); tevrok-upload, which has no window, keeps it. Other builds ignore this.
        QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
        if (!options.isEmpty())
            options += QLatin1Char(':');
        environment.insert(QStringLiteral("ASAN_OPTIONS"), options + QStringLiteral("detect_leaks=0"));
    }

    if (const WindowsEdition* edition = installation.edition()) {
        // Under Wine, in the edition's Wine prefix this test run shares (the fixture test makes
        // it), on the same X server; Wine's process is the program's, with its pid and exit status.
        environment.insert(QStringLiteral("TEVROK_WINE_FOLDER"), edition->wineFolder);
        environment.insert(QStringLiteral("TEVROK_WINE_DISPLAY"), display.display());
        process_.setProgram(edition->wineRun);
        process_.setArguments({installation.executable(executable)});
    } else {
        process_.setProgram(installation.executable(executable));
    }
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    process_.setWorkingDirectory(installation.folder());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputFile_);
    process_.setStandardInputFile(QProcess::nullDevice());
    // A test program that is killed or crashes takes the program with it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    started_ = std::chrono::steady_clock::now();
    process_.start();
    if (!process_.waitForStarted(10000))
        ADD_FAILURE() << executable.toStdString() << " does not start: " << process_.errorString().toStdString();
}

void ProgramProcess::endWinePrograms(const WindowsEdition& edition)
{
    QProcess end;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TEVROK_WINE_FOLDER"), edition.wineFolder);
    end.setProcessEnvironment(environment);
    end.start(edition.wineRun, {QStringLiteral("--end-programs")});
    if (!end.waitForFinished(60000) || end.exitCode() != 0)
        ADD_FAILURE() << "wine-run --end-programs: " << end.errorString().toStdString();
}

ProgramProcess::~ProgramProcess()
{
    kill();
}

void ProgramProcess::waitUntilAge(std::chrono::steady_clock::duration age) const
{
    std::this_thread::sleep_until(started_ + age);
}

double ProgramProcess::processorSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (pid() <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    // pid (comm) state ppid ... : the name may hold blanks and parentheses, so the fields are
    // counted from the last ')'. utime and stime are fields 14 and 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool ProgramProcess::running()
{
    return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0);
}

void ProgramProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(10000);
}

bool ProgramProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (process_.state() == QProcess::NotRunning)
        return true;
    return process_.waitForFinished(static_cast<int>(timeout.count()));
}

QString ProgramProcess::output() const
{
    return QString::fromLocal8Bit(outputBytes());
}

QByteArray ProgramProcess::outputBytes() const
{
    QFile file(outputFile_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace tevrok::testing
