#pragma once

#include "config/ProgramKeys.h"
#include "reporting/SendOperation.h"

#include <QDate>

#include <functional>

namespace tevrok {

class LogSink;

// The automatic upload's sequence, shared by the window's daily schedule and tevrok-upload:
// " 开始自动上传", the automatic candidates of the last five days, " 可上传记录：" with their
// number, each row through the send operation with the send interval between reports,
// " 结束自动上传".
//
// A platform that does not answer costs the day nothing while it comes back within the run's
// pauses: after silentReadingsToPause readings in a row without an answer (a refusal is an
// answer) the run pauses for the resume pause, with a line saying when it goes on, and then
// goes on from the first reading not yet answered. A reading is sent again only while it has
// had no answer; one answered or refused, and one that could not be sent for its data, is not
// sent again. At the end of the list the readings still without an answer are sent once more,
// from the first. After pausesBeforeEnd pauses, the next silentReadingsToPause readings without
// an answer end the run with a line saying how many readings were not reported.
//
// The run also ends early, with a line saying why before its last line, when a report could
// not be recorded anywhere and when the program is asked to end (platform::Termination, or
// Front::endRequested()): the report under way is finished first; a pause ends at once.
class AutomaticUpload {
public:
    static constexpr int uploadDays = 5;
    static constexpr int silentReadingsToPause = 3;
    static constexpr int pausesBeforeEnd = 6;

    // The run's two pauses, tumbel.ini's sendinterval and resumepause (ProgramKeys).
    struct Pacing {
        int sendIntervalMs = ProgramKeys::defaultSendIntervalMs;
        int resumePauseSeconds = ProgramKeys::defaultResumePauseSeconds;
    };

    enum class End {
        Finished,       // every reading was answered, refused or could not be sent
        PlatformSilent, // no answer again after the last pause: " --- 平台连续 3 次没有回答，…"
        Unrecordable,   // " --- 发送无法记录，停止自动上传"
        Terminated,     // " --- 程序正在结束，停止自动上传"
    };

    // Where the run stands.
    struct Progress {
        int candidates = 0; // the rows of the list
        int reported = 0;   // answered (delivered or refused), or not sendable for their data
        int due = 0;        // not yet sent, or sent without an answer
        int pauses = 0;     // pauses begun so far
    };

    // The list the sequence sends from (the upload list).
    class List {
    public:
        virtual ~List() = default;
        // The number of rows, throwing when the list is not open.
        virtual int rowCount() const = 0;
        // The 0-based index of the current row.
        virtual int currentRow() const = 0;
        // Makes row index (0 .. rowCount() - 1) current.
        virtual void moveTo(int index) = 0;
        // The send operation on the current row; it does not move the row.
        virtual SendOperation::Outcome send() = 0;
    };

    // What the sequence needs of the program it runs in.
    class Front {
    public:
        virtual ~Front() = default;
        // Fills the list with the automatic candidates from start on (the window brings its
        // upload page to the front, sets its start date and mode and runs its selection).
        virtual void selectCandidates(QDate start) = 0;
        // From the first send to the last, pauses included, the list's own commands are held
        // back.
        virtual void holdListCommands(bool hold) = 0;
        // The rows selected, once counted: the upload reports them from the first on.
        virtual void selected(int rows) { (void)rows; }
        // Each send's outcome, as it comes.
        virtual void sent(const SendOperation::Outcome& outcome) { (void)outcome; }
        // The outcome of a reading sent again, which had no answer when it was sent before in
        // this run: it takes the place of that outcome.
        virtual void sentAgain(const SendOperation::Outcome& outcome) { sent(outcome); }
        // A pause of that many seconds begins, after silentReadingsToPause readings without an
        // answer; resumed(): it is over and the run goes on.
        virtual void paused(int seconds) { (void)seconds; }
        virtual void resumed() {}
        // The run has written its last line.
        virtual void ended(End end) { (void)end; }
        // Whether the program is to end (its window closes): no further report is made, and a
        // pause ends at once. Asked before each report and every second of a pause.
        virtual bool endRequested() const { return false; }
    };

    // Why a run that stopped early stopped, as the result panel says it ("平台没有回答"); empty
    // for a run that sent every row.
    static QString stopReason(End end);

    // wait: the pause with events handled (MessageDelay::wait in the program). Without a pacing,
    // the defaults.
    AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait, Pacing pacing);
    AutomaticUpload(List& list, Front& front, LogSink& log, std::function<void(int ms)> wait);

    // Runs the sequence; today is the program clock's date. A selection that failed leaves the
    // list closed: counting it raises the error that ends the run without its last two lines.
    End run();

    // Where the run stands; after run(), where it ended.
    const Progress& progress() const { return progress_; }

    // The pause as the line says it: "10 分钟", "45 秒", "1 分 30 秒".
    static QString pauseText(int seconds);

private:
    // Pauses for the resume pause with the events handled; false when the program is to end.
    bool pause();
    bool endRequested() const;

    List& list_;
    Front& front_;
    LogSink& log_;
    std::function<void(int ms)> wait_;
    Pacing pacing_;
    Progress progress_;
};

} // namespace tevrok
