#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QDate;
class QDateTime;

namespace tevrok {

class LogEncoder;

// A day's activity-log file: its name, its line format and its bytes. In the file every line
// ends in CR LF, the last one too, in the system code page (or the character set given) without
// a byte-order mark. The folder and the file are the program's own: neither is followed through
// a link, and only a regular file is read or written.
class LogFile {
public:
    // folder: the log folder, relative to the working directory or absolute. charset names the
    // file's character set (an iconv name such as "GBK"); empty means the system code page.
    explicit LogFile(QString folder = QStringLiteral("log"), QByteArray charset = {});

    // "yyyy-MM-dd hh:mm:ss.zzz", 24-hour.
    static QString timestamp(const QDateTime& at);
    // "yyyyMMdd_qarvo.log".
    static QString fileNameFor(const QDate& day);
    // Characters that would break a line or change how the text around them shows (in the
    // file, in a terminal, in an editor): the C0 and C1 controls and DEL, the line and paragraph
    // separators U+2028 and U+2029, and the bidirectional embeddings, overrides and isolates
    // (U+202A..U+202E, U+2066..U+2069).
    static bool isControl(char16_t c);
    // One added line is one line of the file and shows as it was written: every control
    // character in it (a line break of a multi-line error message, an escape sequence or a
    // right-to-left override in a platform's answer) becomes a blank.
    static QString singleLine(QString line);

    QString folder() const { return folder_; }
    // The folder and the file name, as the file is opened and as error messages name it.
    QString pathOf(const QString& fileName) const;

    // The longest day's file read (about two million lines).
    static constexpr std::size_t maxFileBytes = 256 * 1024 * 1024;

    // Makes the folder unless it exists; a failure shows up when the file is written.
    void makeFolder() const;
    // The file's lines without their line ends; nothing when the file does not exist. A last
    // line without its line end (cut off while it was written) counts with its whole
    // characters only. An existing file that cannot be read (a link, not a regular file,
    // longer than maxFileBytes) throws, naming the file.
    std::optional<QStringList> read(const QString& fileName) const;
    // The lines another writer has added past offset (a line end the caller wrote), and the
    // file's length in size; nothing when the file is not longer than offset (or is gone).
    // The same refusals as read().
    std::optional<QStringList> linesAfter(const QString& fileName, std::uint64_t offset, std::uint64_t& size) const;
    // The same lines as one text, each followed by "\n" (the last one too): what the view
    // holds of them, without a string per line.
    std::optional<QString> readText(const QString& fileName) const;
    // Replaces the file with the lines of text, which are each followed by "\n" (the last
    // one's may be missing), converted and written in one pass. Written beside it and renamed
    // over it, so a crash or a full disk leaves the previous version whole. Returns the file's
    // new length. A failure throws, naming the file.
    std::uint64_t write(const QString& fileName, QStringView text) const;
    // Adds the lines of text at the end of the file with one flushed write, the bytes a whole
    // write of the file's text followed by text would give. Only when the file is exactly
    // expectedSize long (what the caller last wrote); returns the new length, or nothing when
    // the length differs and nothing was written. A failure throws, naming the file.
    std::optional<std::uint64_t> append(const QString& fileName, QStringView text, std::uint64_t expectedSize) const;
    // The file's length when its bytes are in the form write() gives them (every line ending in
    // CR LF, the last one too), so that append() may add to it; 0 for no file; nothing for a
    // file in another form, which only a whole write makes right.
    std::optional<std::uint64_t> appendableSize(const QString& fileName) const;

private:
    QString decode(const QByteArray& bytes) const;
    // Takes the bytes of a character cut short off the end of a last line without line end.
    void dropCutCharacter(std::string& bytes) const;

    QString folder_;
    QByteArray charset_;
    // Shared by the copies of the file: it learns each character's bytes once per run.
    std::shared_ptr<LogEncoder> encoder_;
};

} // namespace tevrok
