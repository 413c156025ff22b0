#pragma once

#include "reporting/SendOperation.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace tevrok {

class Connection;
class DataSet;
class LogSink;
class SqlDialect;

// The logic of the upload page "信息上报", without its widgets: the selection of the upload
// list in either mode, the send operation on the list's current row, send-and-advance, the
// continuous send and its stop, and the mark that tells the other commands a send is running.
// The window reads its controls and calls these; the program without a window uses the same
// selection and send operation for its upload.
class UploadPage {
public:
    enum class Mode {
        Automatic, // "自动": charged billing readings of automatic customers within the dates
        Manual     // "手动": the manual customers' register rows
    };

    struct Context {
        Connection& connection;
        DataSet& list;    // ADOQuery1, the upload list
        DataSet& scratch; // ADOQuery4, for the send log's insert
        std::function<const SqlDialect&()> dialect;
        LogSink& log;
        // The reporting address, read anew for every attempt.
        std::function<QString()> address;
        SendOperation::Post post;
        // The pause with events handled (MessageDelay::wait in the program).
        std::function<void(int ms)> wait;
        // Lets pending events be handled once before each report is built.
        std::function<void()> processEvents;
    };

    static constexpr int continuousPauseMs = 500;

    explicit UploadPage(Context context);
    UploadPage(const UploadPage&) = delete;
    UploadPage& operator=(const UploadPage&) = delete;

    // The selection (Button3Click): opens the connection if needed, then the list in the
    // mode's statement; the current row is the first. Whether the list has rows, or nothing
    // when the connection could not be opened (the list is then as it was). Every error is
    // swallowed: what was done stays done, a failed statement leaves the list closed.
    std::optional<bool> select(Mode mode, QDate start, QDate end);

    // The number of rows; throws the data set's error when the list is not open.
    int rowCount() const;
    // Whether the list has run past its last row (or is not open).
    bool atEnd() const;
    void nextRow();

    // The send operation (Button1Click) on the current row; does not move it.
    SendOperation::Outcome send();
    // Send-and-advance (Button18Click): sends, then moves to the next row unless the list is
    // empty; on the last row it stays there.
    void sendAndAdvance();

    // The continuous send (Button2Click): from the current row to the end of the list, 500 ms
    // between rows, until stopContinuous() is called from an event handled in its waits.
    void runContinuous();
    void stopContinuous() { stopRequested_ = true; }
    // Its completion line, written when a run ends and when a stop is clicked.
    void continuousEnded();

    // A send of any kind (single, continuous, the automatic upload) is running: the commands
    // that replace or move the list wait. Marks nest.
    class Sending {
    public:
        explicit Sending(UploadPage& page) : page_(page) { ++page_.sending_; }
        ~Sending() { --page_.sending_; }
        Sending(const Sending&) = delete;
        Sending& operator=(const Sending&) = delete;

    private:
        UploadPage& page_;
    };
    bool sending() const { return sending_ > 0; }

private:
    Context c_;
    int sending_ = 0;
    bool stopRequested_ = false;
};

} // namespace tevrok
