#pragma once

#include "reporting/AutomaticUpload.h"
#include "reporting/SendOperation.h"

#include <QDate>

#include <functional>
#include <optional>

namespace tevrok {

class Connection;

// The upload list of the page "信息上报" without its widgets: the selection in either mode, the
// send operation on the list's current row, send-and-advance, the continuous send and its stop,
// and the mark that tells the other commands a send is running. It is the list the automatic
// upload sends from. The window reads its controls
// and calls these; tevrok-upload uses the same selection and send operation for its upload.
class UploadList : public AutomaticUpload::List {
public:
    enum class Mode {
        Automatic, // "自动": charged billing readings of automatic customers within the dates
        Manual     // "手动": the manual customers' register rows
    };

    // Where the continuous send stands: a stop clicked during a run leaves it Stopping until the
    // run has finished its current row.
    enum class Continuous { Idle, Running, Stopping };

    static constexpr int continuousPauseMs = 500;

    // send: the send operation's context; its upload list is the list selected here. It reads
    // decimal numbers in the server's own text, so that a reading goes out with the digits the
    // billing system holds.
    UploadList(Connection& connection, SendOperation::Context send);
    UploadList(const UploadList&) = delete;
    UploadList& operator=(const UploadList&) = delete;

    // The selection ("查询"): opens the connection if needed, then the list in the mode's statement;
    // the current row is the first. Whether the list has rows, or nothing when the connection could
    // not be opened (the list is then as it was). Every error is swallowed: what was done stays
    // done, a failed statement leaves the list closed.
    std::optional<bool> select(Mode mode, QDate start, QDate end);
    // Why the last selection failed (the connection's or the server's own text); empty after
    // one that worked.
    const QString& selectionError() const { return selectionError_; }

    // The number of rows. A list that is not open throws: with the reason of the selection that
    // failed (a billing table or column missing, named by the server), or the data set's own
    // error when no selection failed.
    int rowCount() const override;
    // Whether the list has run past its last row (or is not open).
    bool atEnd() const;
    int currentRow() const override;
    void moveTo(int index) override;

    // The send operation ("发送") on the current row; does not move it.
    SendOperation::Outcome send() override;
    // Send-and-advance ("单次发送"): sends, then moves to the next row unless the list is empty; on the
    // last row it stays there. What became of the send.
    SendOperation::Outcome sendAndAdvance();

    // How a continuous send ended: at the end of the list, stopped by stopContinuous(), because
    // the program is to end, or at a report that could be recorded nowhere (none after it could
    // be either; the list stays on its row).
    enum class ContinuousEnd { Finished, Stopped, Terminated, Unrecordable };
    // The continuous send ("连续发送"): from the current row to the end of the list, 500 ms between
    // rows, until stopContinuous() is called from an event handled in its waits or the program is
    // asked to end (platform::Termination). sent is told each send's outcome as it comes.
    ContinuousEnd runContinuous(const std::function<void(const SendOperation::Outcome&)>& sent = {});
    // The rows from the current one to the last, which a continuous send started now reports;
    // 0 for a list that is not open.
    int rowsFromCurrent() const;
    void stopContinuous();
    Continuous continuous() const { return continuous_; }
    // Its completion line, written when a run ends and when a stop is clicked.
    void continuousEnded();

    // A send of any kind (single, continuous, the automatic upload) is running: the commands
    // that replace or move the list wait. Marks nest.
    class Sending {
    public:
        explicit Sending(UploadList& list) : list_(list) { ++list_.sending_; }
        ~Sending() { --list_.sending_; }
        Sending(const Sending&) = delete;
        Sending& operator=(const Sending&) = delete;

    private:
        UploadList& list_;
    };
    bool sending() const { return sending_ > 0; }

private:
    Connection& connection_;
    SendOperation::Context send_;
    // Why the last selection left the list closed; empty after one that worked.
    QString selectionError_;
    int sending_ = 0;
    Continuous continuous_ = Continuous::Idle;
};

} // namespace tevrok
