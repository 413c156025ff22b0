#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace tevrok::testing {

// The day's activity-log file of a program run, read from outside while the program runs:
// log/yyyymmdd_qarvo.log under its working directory, in the system's code page (UTF-8
// here), every line ended by CR LF. Each poll notes when a line was first seen in the file.
class DayLog {
public:
    struct Line {
        QString text;
        // The log timestamp the line begins with; invalid for a line without one.
        QDateTime stamp;
        // When this reader first found the line in the file.
        QDateTime seen;
    };

    DayLog(const QString& workingFolder, QDate day = QDate::currentDate());
    // The same file written in the code page `charset` (an iconv name): "GBK" for the Windows
    // build, which writes the ANSI code page 936 of the users' Windows.
    DayLog(const QString& workingFolder, const char* charset, QDate day = QDate::currentDate());

    QString path() const { return path_; }
    // Reads the file again and notes the lines that are new. A file caught in the middle of a
    // save (not ending in CR LF) is left for the next poll.
    void poll();
    // Polls until a line containing `text` is in the file; false after `timeout`.
    bool waitFor(const QString& text, std::chrono::milliseconds timeout);
    // The lines found so far, in file order.
    const std::vector<Line>& lines() const { return lines_; }
    // The lines that contain `text`.
    std::vector<Line> linesWith(const QString& text) const;
    // The texts of one automatic upload's lines, from the occurrence-th " 开始自动上传" (from
    // 0) to its " 结束自动上传".
    QStringList uploadLines(int occurrence) const;
    // Texts after the timestamp, for messages.
    QString dump() const;

    // The "yyyy-MM-dd hh:mm:ss.zzz" stamp at the start of a line, or an invalid date-time.
    static QDateTime stampOf(const QString& line);
    // The line's text after its timestamp (the whole line when it has none).
    static QString textOf(const QString& line);

private:
    QString path_;
    const char* charset_ = nullptr;
    std::vector<Line> lines_;
};

} // namespace tevrok::testing
