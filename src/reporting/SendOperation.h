#pragma once

#include "data/SqlDialect.h"

#include <QString>

#include <functional>

class QIODevice;

namespace tevrok {

class DataSet;
class LogSink;

// The send operation (Button1Click): reports the upload list's current row to the platform,
// retries a failed post three times 800 ms apart, logs every step and records one send-log
// row whether the report was delivered or not. It never raises: an error ends it with the
// " --- 出错：" line. It does not move the current row.
//
// The candidate is read once, before the first post: the send-log row describes the report
// that was sent even when something handled during the retry pauses moves the list.
class SendOperation {
public:
    // IndyPost: posts the body from its current position to the address; true when an
    // exchange took place, with the answer's body in responseText.
    using Post = std::function<bool(const QString& url, QString& responseText, QIODevice& jsonToSend)>;

    struct Context {
        DataSet& uploadList; // ADOQuery1
        DataSet& scratch;    // ADOQuery4, for the insert
        std::function<const SqlDialect&()> dialect;
        LogSink& log;
        // The reporting address as the settings page shows it, read anew for every attempt.
        std::function<QString()> address;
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
        bool attempted = false; // false: the list was empty or not open, nothing was done
        QString stationNo;      // the candidate's platform number, once it was read
        bool answered = false;  // an attempt got the platform's answer
        bool recorded = false;  // the send-log row was written
        QString error;          // the message of the " --- 出错：" line, if any

        bool delivered() const { return answered && recorded; }
    };

    explicit SendOperation(Context context);

    Outcome run();

private:
    void send(Outcome& outcome);
    // Inserts the send-log row. A row the database refuses is kept in the pending file beside
    // the day's log, with the error in the outcome; after an insert that works, the rows kept
    // earlier are written too.
    void record(const SqlDialect::SendLogRow& logRow, Outcome& outcome);

    Context c_;
};

} // namespace tevrok
