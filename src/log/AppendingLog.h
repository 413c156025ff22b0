#pragma once

#include "log/LogFile.h"
#include "log/LogSink.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tevrok {

// The activity log of a run without a window: its lines go to the day's file after what the
// file already holds. Each save appends the lines added since the last save with one flushed
// write, the bytes the window's whole save of the file would give, so the lines of the window's
// earlier runs stay and both programs' lines stand in the order they were written. A file not
// in the window's format is read and replaced whole once. The installation's lock
// keeps the window from running meanwhile; it loads the file with these lines at its start.
class AppendingLog : public LogSink {
public:
    // The day's file name is taken from the program clock now, and the file is looked at once
    // to see whether it is in the form lines can be appended to.
    explicit AppendingLog(LogFile file = LogFile());

    void add(const QString& text) override;
    // Appends one line as it is, a break inside it written as a blank.
    void addLine(const QString& line);

    // The day's file name (logFileName) and its path.
    QString fileName() const { return fileName_; }
    QString filePath() const { return file_.pathOf(fileName_); }
    QString folder() const override { return file_.folder(); }
    // Whether lines wait for the next save.
    bool unsaved() const { return !pending_.isEmpty(); }

    // Makes the folder, then writes the file with the lines added since the last save at its
    // end. A failure throws, naming the file; the lines stay for the next save.
    void save();

private:
    LogFile file_;
    QString fileName_;
    QString pending_;
    // The file's length after this run's last save; nothing before the first.
    std::optional<std::uint64_t> appendAt_;
};

} // namespace tevrok
