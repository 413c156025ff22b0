#pragma once

#include "config/ScheduleSettings.h"
#include "reporting/AutomaticUpload.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimer>

#include <functional>
#include <optional>

namespace tevrok {

class DayLog;
class ScheduleWindow;

// The daily schedule, run by the window's every-second tick and by the watch's own upload
// trigger: the daily rollover around 00:03:00, the watch over the configured upload time with the
// status bar's schedule texts, and the automatic upload of the last five days' readings in
// automatic mode.
//
// Two rules go beyond what the timers alone would do:
// - An upload whose five-second window was missed because the window's thread was busy the
//   whole time (a long exchange, a modal wait) is armed by the first tick after the window on
//   the same day. A program started after the configured time does not upload that day, and
//   there is at most one automatic upload per day and configured time.
// - An upload that falls due while a send sequence runs (a continuous send) waits until that
//   sequence ends and then runs; it never runs inside one.
// - An upload that cannot run (its selection failed) says why in a line of the day's log and to
//   the window (ScheduleWindow::uploadFailed), never in a box that would wait for somebody; it
//   ends there, without its last two lines.
class ScheduleWatch {
public:
    // The pause with the window's events handled.
    using Wait = std::function<void(int ms)>;

    static constexpr int initialisationWaitMs = 5000;
    static constexpr int uploadTriggerMs = 10000;
    static constexpr int uploadDays = AutomaticUpload::uploadDays;
    static constexpr int pickerRangeDays = 45;

    // An empty wait means MessageDelay::wait.
    // list: the upload list the automatic upload sends from.
    // settings: the daily upload's switch and time, read at every tick.
    ScheduleWatch(ScheduleWindow& window, const ScheduleSettings& settings, AutomaticUpload::List& list, DayLog& log,
                  Wait wait = {});
    ScheduleWatch(const ScheduleWatch&) = delete;
    ScheduleWatch& operator=(const ScheduleWatch&) = delete;

    // Every second: the rollover, the schedule window, the status panels. An error (a failed
    // log save in the rollover) ends the tick there and reaches the caller.
    void everySecond();
    // The automatic upload, or, while a send sequence runs, noting it for when that ends.
    void uploadTriggered();
    // The timer of the automatic upload, ten seconds after the upload time arms it; the window
    // runs uploadTriggered() on its timeout, through the handler guard of its other timers.
    QTimer& uploadTrigger() { return uploadTrigger_; }

    // The window calls this when one of its send sequences has ended, after the sequence's own
    // last step: an upload that fell due meanwhile runs now, within this call.
    void sendSequenceEnded();

    // The automatic upload's pauses between reports and before it resumes (tumbel.ini's
    // sendinterval and resumepause); the defaults until they are set.
    void setPacing(const AutomaticUpload::Pacing& pacing) { pacing_ = pacing; }

    // Whether the automatic upload is running, from its first step to its last, also while it
    // waits. The window starts no send sequence of its own meanwhile; the steps it runs for the
    // upload (the page, the mode, the selection) must not be held back by this.
    bool running() const { return running_; }
    // Whether an upload fell due during a send sequence and waits for it to end.
    bool uploadPending() const { return pending_; }

    // Without the installation's lock another program may be uploading from the same folder:
    // the upload time then only brings a log line, once a day, and no upload.
    void barUpload() { barred_ = true; }
    static constexpr const char16_t* barredLine = u" --- 未取得安装目录的运行锁，不进行自动上传";

private:
    void watchUploadTime(const QDateTime& now, QTime configured);
    void armUpload(QDate day, QTime configured);
    void runPendingUpload();
    void upload();
    void uploadSteps();

    ScheduleWindow& window_;
    const ScheduleSettings& settings_;
    AutomaticUpload::List& list_;
    DayLog& log_;
    Wait wait_;
    AutomaticUpload::Pacing pacing_;
    // The previous tick that found the schedule on, to see a window passed while the thread
    // was blocked.
    std::optional<QDateTime> previousTick_;
    // The day and configured time the upload was last armed for.
    std::optional<QDateTime> armedFor_;
    bool running_ = false;
    bool barred_ = false;
    bool pending_ = false;
    QTimer uploadTrigger_;
};

} // namespace tevrok
