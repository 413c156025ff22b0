#pragma once

#include "log/DayLog.h"
#include "log/LogFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QDate;
class QDateTime;
class QPlainTextEdit;
class QTimer;

namespace tevrok {

// The activity log: the lines of the window's log view, kept in one file per day in the folder
// "log" of the current working directory and saved a few seconds after every change.
//
// The memo holds the log as lines each followed by "\n"; the empty last block is the cursor
// row. The window owns the memo and both timers and connects their signals to the handlers
// below; this class only reads and drives them.
class ActivityLog : public DayLog {
public:
    // autoSaveTimer is the auto-save timer, idleCloseTimer the database idle-close timer. charset
    // names the file's character set (an iconv name such as "GBK"); empty means the system code
    // page.
    ActivityLog(QPlainTextEdit* memo, QTimer* autoSaveTimer, QTimer* idleCloseTimer,
                QString folder = QStringLiteral("log"), QByteArray charset = {});
    // The memo usually outlives the log (a test's, or a window's that makes a new log):
    // the watch on its document ends with the log.
    ~ActivityLog() override;
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // "yyyy-MM-dd hh:mm:ss.zzz", 24-hour.
    static QString timestamp(const QDateTime& at);
    // The timestamp of the program clock's now, in local time.
    QString timestamp() const;

    // "yyyyMMdd_qarvo.log".
    static QString fileNameFor(const QDate& day);
    // The name of the file the log is saved to (logFileName); set by load() and rollover().
    QString fileName() const { return fileName_; }
    // The folder and the file name, as the log opens it and as its error messages name it.
    QString filePath() const;

    // Appends timestamp() + text; the texts begin with a blank by convention.
    void add(const QString& text) override;
    // Appends one line as it is, except that a line break inside it (CR, LF, U+2028, U+2029)
    // becomes a blank: the line stays one line of the view and of the file. The line is in the
    // memo's text at once; the view paints it and scrolls to it at the next turn of the event
    // loop, and while lines keep coming (an upload's reports) at most every showIntervalMs, so
    // that a run of lines costs one repaint instead of one each.
    void addLine(const QString& line);

    static constexpr int showIntervalMs = 200;
    // Scrolls the view to its end and lets it paint the lines added since it last did; the
    // log's own timer runs it.
    void showAddedLines();

    // The memo's lines: its text split at "\n", without the empty element after a final "\n".
    QStringList lines() const;

    // The folder the day's files are kept in, as given.
    QString folder() const override { return file_.folder(); }

    // At window creation: makes the folder, takes the day's file name, puts an existing day's
    // file into the memo and appends an empty line that separates this run from the last. A
    // large day's file goes in a piece at a time while the window runs (takingInDaysFile()),
    // ahead of the lines added meanwhile.
    // A day's file that exists but cannot be read (held by a scanner or a backup for a
    // moment) throws; every later save then reads it first and puts its lines ahead of the
    // memo's, so that no save drops the earlier runs' lines.
    void load();
    // Whether the view is still taking in a large day's file that load() read; whatever reads
    // the lines (a save, lines()) first puts the rest of it in.
    bool takingInDaysFile() const { return !earlier_.isEmpty(); }
    // A day's file of more characters than this goes into the view in pieces of pieceUnits.
    static constexpr qsizetype loadedAtOnceUnits = 512 * 1024;
    static constexpr qsizetype pieceUnits = 256 * 1024;
    // "保存日志": restarts the idle close, then brings the day's file up to the lines: when the view
    // has only grown at its end since the last save, the new lines are appended with one flushed
    // write; otherwise (text above was edited, the first save of a run, a file changed by someone
    // else) the file is replaced whole. Either way its bytes are the same. A failure always throws.
    void save();
    // The view changed: starts the auto-save unless it is already running, stops the idle close.
    void changed();
    // The auto-save. A failed save arms it again, so the lines reach the file within 5 s of the
    // folder working again; it throws only when the reason differs from that of the previous
    // failure, so one fault shows one box.
    void autoSave();
    // The log's part of the daily rollover around 00:03:00: saves, and on the first run of a
    // new day saves once more, switches to the new day's file and clears the memo. Returns
    // whether the day changed. A failure leaves the memo and the file name as they were and
    // throws under the same rule as autoSave().
    bool rollover() override;
    // A new day's rollover that failed and has not switched yet; the one-second tick retries
    // it beyond the rollover's window until it succeeds.
    bool rolloverDue() const override { return rolloverDue_; }

private:
    QDate today() const;
    // Puts the lines of a day's file that load() could not read ahead of the memo's; false
    // when there was no such file.
    bool takeInUnreadFile();
    // The save itself; a save and the auto-save's retry differ only in the idle close.
    void write(bool restartIdleClose);
    // One save. With quietRepeat, a failure for the reason of the previous one returns false
    // instead of throwing. Returns whether the save succeeded.
    bool attemptSave(bool restartIdleClose, bool quietRepeat);
    // The memo's text from position on, as the whole text would give it.
    QString textFrom(qsizetype position) const;
    // Notes what the file now holds: the memo's first length characters, in size bytes.
    void saved(qsizetype length, bool endsAtLineEnd, std::uint64_t size);
    // Lines another program appended to the day's file since this run's last save (a
    // tevrok-upload refused while the window runs says so there) join the memo after its saved
    // part, so that the save keeps them instead of a whole write dropping them. False when
    // the file has not grown.
    bool takeInAppendedLines();

    // The reason the last save (or the load) failed; empty after a save that succeeded.
    QString failure_;
    // The day's file exists but load() could not read it.
    bool fileUnread_ = false;
    // The auto-save runs only to retry a failed save: nothing changed since, so the idle close
    // keeps its count.
    bool retrying_ = false;
    // The day's file's length after the last save, while it holds exactly the first
    // savedLength_ characters of the memo, which end at a line end; nothing when the next save
    // must write the whole file.
    std::optional<std::uint64_t> fileSize_;
    qsizetype savedLength_ = 0;
    bool editedAbove_ = false;
    bool rolloverDue_ = false;

    // Holds the view's painting back until showAddedLines().
    void showLater();
    // The next piece of a large day's file, before the lines added since load().
    void loadPiece() const;
    // The rest of it at once, before anything reads the memo's lines.
    void completeLoad() const;
    void dropEarlier() const;

    QPlainTextEdit* memo_;
    QMetaObject::Connection memoWatch_;
    // Runs showAddedLines(); since showing last, while it is held back.
    std::unique_ptr<QTimer> showTimer_;
    QElapsedTimer sinceShown_;
    // Gone when the memo ends before the log.
    QPointer<QPlainTextEdit> memoAlive_;
    // The day's file's lines not yet in the view, from earlierAt_ on; runs loadPiece().
    mutable QString earlier_;
    mutable qsizetype earlierAt_ = 0;
    std::unique_ptr<QTimer> loadTimer_;
    QTimer* autoSaveTimer_;
    QTimer* idleCloseTimer_;
    LogFile file_;
    QString fileName_;
};

} // namespace tevrok
