#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tevrok {

// The script that replaces the running program with the downloaded TEVROK.NEW: it waits two
// seconds, ends the running program, keeps the old executable as tevrok.old, copies the new one
// into place and starts it by its full path. It runs in the program's current directory, where
// the download lies; the copies always name tevrok(.exe), whatever the running file is called.
class UpdateScript {
public:
    // run.cmd on Windows, run.sh elsewhere.
    static QString fileName();

    // run.cmd: five lines, each ended by CR LF:
    //   TIMEOUT /T 2
    //   taskkill /f /im <file name of the executable>
    //   copy tevrok.exe tevrok.old /y
    //   copy tevrok.new tevrok.exe /y
    //   start "" "<full path of the executable>"
    // The file name is written bare when it holds only letters, digits, '.', '-' and '_',
    // otherwise in double quotes; in both names a '%' is doubled. Inside quotes the command
    // processor takes "&", "^", "|", "<", ">" and "(" literally, and "%%" is its way of writing
    // one '%', so no character of a file name can end the command or expand a variable. A path
    // holding a line break or a double quote (neither can occur in a Windows path) throws
    // std::invalid_argument.
    static QString windowsText(const QString& executablePath);

    // run.sh, a POSIX shell script with LF line ends: waits 2 seconds, kills processId, copies
    // tevrok to tevrok.old and TEVROK.NEW to tevrok (executable), each into a new file of its own
    // that is renamed into place, and replaces itself with the executable at its full path
    // (single-quoted, so the shell expands nothing in it).
    // A path with a line break throws std::invalid_argument.
    static QString posixText(const QString& executablePath, std::int64_t processId);

    // The script for this system.
    static QString text(const QString& executablePath, std::int64_t processId);

    // The text in the system's 8-bit code page, as the command processor or the shell reads it.
    // Throws std::runtime_error when a character (a path's) has no place in that code page: the
    // script would name another file.
    static QByteArray encode(const QString& text);

    // Replaces the file at path with the encoded text (platform::FileReplacement), executable
    // (0755) where the system has such permissions. A failure, a full disk among them, leaves an
    // earlier script as it was and throws std::runtime_error naming the file.
    static void write(const QString& path, const QString& text);
};

} // namespace tevrok
