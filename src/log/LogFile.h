#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QDate;
class QDateTime;

namespace tevrok {

// A day's activity-log file: its name, its line format and its bytes. In the file every line
// ends in CR LF, the last one too, in the system code page (or the character set given) without
// a byte-order mark.
class LogFile {
public:
    // folder: the log folder, relative to the working directory or absolute. charset names the
    // file's character set (an iconv name such as "GBK"); empty means the system code page.
    explicit LogFile(QString folder = QStringLiteral("log"), QByteArray charset = {});

    // "yyyy-MM-dd hh:mm:ss.zzz", 24-hour.
    static QString timestamp(const QDateTime& at);
    // "yyyyMMdd_qarvo.log".
    static QString fileNameFor(const QDate& day);
    // One added line is one line of the file: a break inside it (a multi-line error message, a
    // platform answer), U+2028 and U+2029 included, becomes a blank.
    static QString singleLine(QString line);

    QString folder() const { return folder_; }
    // The folder and the file name, as the file is opened and as error messages name it.
    QString pathOf(const QString& fileName) const;

    // Makes the folder unless it exists; a failure shows up when the file is written.
    void makeFolder() const;
    // The file's lines without their line ends; nothing when the file does not exist. An
    // existing file that cannot be read throws, naming the file.
    std::optional<QStringList> read(const QString& fileName) const;
    // Replaces the file with the lines of text, which are each followed by "\n" (the last
    // one's may be missing). Written beside it and renamed over it, so a
    // crash or a full disk leaves the previous version whole. A failure throws, naming the file.
    void write(const QString& fileName, const QString& text) const;

private:
    QByteArray encode(const QString& utf16) const;
    QString decode(const QByteArray& bytes) const;

    QString folder_;
    QByteArray charset_;
};

} // namespace tevrok
