#pragma once

#include "reporting/SendOperation.h"

#include <QDate>

#include <functional>

namespace tevrok {

class LogSink;

// The automatic upload's sequence, shared by the window's daily schedule and tevrok-upload:
// " 开始自动上传", the automatic candidates of the last five days, " 可上传记录：" with their
// number, each row through the send operation one second apart, " 结束自动上传".
//
// The sequence stops early, with a line saying why before its last line, when the platform
// leaves silentReadingsToStop readings in a row without an answer (a refusal is an answer),
// when a report could not be recorded anywhere, and when the program is asked to end
// (platform::Termination).
class AutomaticUpload {
public:
    static constexpr int uploadDays = 5;
    static constexpr int rowPauseMs = 1000;
    static constexpr int silentReadingsToStop = 3;

    enum class End {
        Finished,       // every row was sent
        PlatformSilent, // " --- 平台连续 3 次没有回答，停止自动上传"
        Unrecordable,   // " --- 发送无法记录，停止自动上传"
        Terminated,     // " --- 程序正在结束，停止自动上传"
    };

    // The list the sequence sends from (the upload list).
    class List {
    public:
        virtual ~List() = default;
        // The number of rows, throwing when the list is not open.
        virtual int rowCount() const = 0;
        virtual bool atEnd() const = 0;
        // The send operation on the current row; it does not move the row.
        virtual SendOperation::Outcome send() = 0;
        virtual void nextRow() = 0;
    };

    // What the sequence needs of the program it runs in.
    class Front {
    public:
        virtual ~Front() = default;
        // Fills the list with the automatic candidates from start on (the window brings its
        // upload page to the front, sets its start date and mode and runs its selection).
        virtual void selectCandidates(QDate start) = 0;
        // From the first send to the last the list's own commands are held back.
        virtual void holdListCommands(bool hold) = 0;
        // The rows selected, once counted: the upload reports them from the first on.
        virtual void selected(int rows) { (void)rows; }
        // Each send's outcome, as it comes.
        virtual void sent(const SendOperation::Outcome& outcome) { (void)outcome; }
        // The run has written its last line.
        virtual void ended(End end) { (void)end; }
    };

    // Why a run that stopped early stopped, as the result panel says it ("平台没有回答"); empty
    // for a run that sent every row.
    static QString stopReason(End end);

    // wait: the pause with events handled (MessageDelay::wait in the program).
    AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait);

    // Runs the sequence; today is the program clock's date. A selection that failed leaves the
    // list closed: counting it raises the error that ends the run without its last two lines.
    End run();

private:
    List& list_;
    Front& front_;
    LogSink& log_;
    std::function<void(int ms)> wait_;
};

} // namespace tevrok
