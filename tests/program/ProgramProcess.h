#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <chrono>

namespace tevrok::testing {

class ProgramInstallation;
class XvfbServer;
struct WindowsEdition;

// One run of an installed executable as a process of its own, on a real X server (never the
// offscreen platform), in its installation folder as working directory and HOME, and with the
// test's time zone and locale. Judged from outside: its processor time and its exit. A process
// still running at the end is killed.
class ProgramProcess {
public:
    // extra: variables set for the program beside the test's own (QT_SCALE_FACTOR).
    ProgramProcess(const ProgramInstallation& installation, const XvfbServer& display,
                   const QString& executable = QStringLiteral("tevrok"),
                   const QProcessEnvironment& extra = QProcessEnvironment());
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Ends every program of a Windows edition's shared Wine prefix and Wine's own processes.
    // Wine's desktop stays on the X server of the program that started it, so a test of a
    // window ends them before its first program and after its last.
    static void endWinePrograms(const WindowsEdition& edition);
    // Ends them when made and when it goes out of scope, around a test's Windows programs.
    struct WineDesktop {
        explicit WineDesktop(const WindowsEdition& edition) : edition_(edition) { endWinePrograms(edition_); }
        ~WineDesktop() { endWinePrograms(edition_); }
        WineDesktop(const WineDesktop&) = delete;
        WineDesktop& operator=(const WineDesktop&) = delete;

    private:
        const WindowsEdition& edition_;
    };

    qint64 pid() const { return process_.processId(); }
    // Time since the process was started.
    std::chrono::steady_clock::duration age() const { return std::chrono::steady_clock::now() - started_; }
    // Waits until the process is `age` old (returns at once when it is older already).
    void waitUntilAge(std::chrono::steady_clock::duration age) const;

    // User and system time of all its threads so far (utime + stime of /proc/PID/stat), in
    // seconds; -1 once the process has ended.
    double processorSeconds() const;

    bool running();
    // Ends the process at once with SIGKILL, as a power cut or the task manager would.
    void kill();
    // Waits up to `timeout` for the end; true when it ended.
    bool waitForExit(std::chrono::milliseconds timeout);
    // After an end: whether it returned from main (rather than being killed by a signal), and
    // its exit status.
    bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
    int exitCode() const { return process_.exitCode(); }

    // What the process wrote to its standard output and error, for failure messages.
    QString output() const;
    // The same as it was written: the Windows build writes its code page.
    QByteArray outputBytes() const;

private:
    QString outputFile_;
    QProcess process_;
    std::chrono::steady_clock::time_point started_;
};

} // namespace tevrok::testing
