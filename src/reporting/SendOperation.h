#pragma once

#include "data/PendingSendLog.h"
#include "data/SqlDialect.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace tevrok {

class DataSet;
class LogSink;
class SendJournal;

// The send operation: reports the upload list's current row to the platform, retries a failed post
// three times 800 ms apart, logs every step and records one send-log row whether the report was
// delivered or not. It never raises: an error ends it with the " --- 出错：" line. It does not move
// the current row.
//
// The report is journalled (SendJournal) before it goes out and its outcome after, so that a
// program that ends at any point leaves a record of it. A report whose entry cannot be written
// and flushed (a full disk, a log folder that cannot be written, a journal at its bound) is not
// posted: the " --- 出错：" line says why and the outcome is unrecordable, so that no further
// report goes out either. Once the program is asked to end
// (platform::Termination) the attempt under way is finished and recorded and no retry follows.
// An answer with a status of 300 or more (platform refused, PlatformTransport::refuses())
// ends the attempts like any answer and adds the line " --- 平台拒绝：HTTP " + status.
//
// The candidate is read once, before the first post: the send-log row describes the report
// that was sent even when something handled during the retry pauses moves the list.
class SendOperation {
public:
    // Posts the body from its current position to the address with the API key; true when an
    // exchange took place, with the answer's body in responseText and its HTTP status in status
    // (left 0 where it is not known).
    using Post = std::function<bool(const QString& url, const QString& apiKey, QString& responseText,
                                    QIODevice& jsonToSend, int& status)>;

    struct Context {
        DataSet& uploadList;
        DataSet& scratch; // for the insert
        std::function<const SqlDialect&()> dialect;
        LogSink& log;
        // The reporting address and the API key as the settings page shows them, read anew for
        // every attempt.
        std::function<QString()> address;
        std::function<QString()> apiKey;
        Post post;
        // The pause before each retry; MessageDelay::wait in the program.
        std::function<void(int ms)> wait;
        // Lets the window handle its pending events once before the report is built.
        std::function<void()> processEvents;
        QString timeSeparator = QStringLiteral(":");
    };

    static constexpr int retries = 3;
    static constexpr int retryPauseMs = 800;
    // The most of an answer the " --- 结果：" line shows, in characters. The line is kept short
    // because the whole day's log is rewritten at every save; the row keeps what fits its column.
    static constexpr int shownAnswerLength = 2000;
    // The answer as the 结果 line shows it: whole up to shownAnswerLength characters; a longer
    // one cut there (never inside a character) and followed by "…（另有 N 字符未显示）", N being
    // the characters left out.
    static QString shownAnswer(const QString& responseText);

    // What became of one run.
    struct Outcome {
        bool attempted = false; // false: the list was empty or not open, or the program is
                                // ending (platform::Termination): nothing was done
        QString stationNo;      // the candidate's platform number, once it was read
        QString id;             // names the report in the journal and the pending file
        bool posted = false;    // the report went out at least once
        bool answered = false;  // an attempt got the platform's answer
        int status = 0;         // that answer's HTTP status, 0 where it is not known
        bool refused = false;   // the answer's status says the platform did not take it
        QString answer;         // that answer's body
        bool recorded = false;  // the send-log row was written
        bool kept = false;      // the row is kept in the pending file instead
        // The report's entry could not be journalled (it was not posted), or neither the send
        // log nor the pending file took its row: no further report may go out.
        bool unrecordable = false;
        QStringList laterRecorded; // ids of rows kept earlier that went in after this one's
        QString error;             // the message of the " --- 出错：" line, if any

        bool delivered() const { return answered && !refused && recorded; }
    };

    explicit SendOperation(Context context);

    Outcome run();

private:
    void send(Outcome& outcome);
    // Inserts the send-log row, then removes the journal's entry. A row the database refuses
    // is kept in the pending file beside the day's log, with the error in the outcome; after
    // an insert that works, the rows kept earlier are written too.
    // journal: holds the entry of the report.
    void record(const PendingSendLog::Row& row, SendJournal& journal, Outcome& outcome);

    Context context_;
};

} // namespace tevrok
