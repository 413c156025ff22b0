#include "schedule/ScheduleWatch.h"

#include "log/DayLog.h"
#include "platform/Clock.h"
#include "reporting/AutomaticUpload.h"
#include "runtime/MessageDelay.h"
#include "schedule/DailySchedule.h"
#include "schedule/ScheduleWindow.h"

#include <exception>

namespace tevrok {

ScheduleWatch::ScheduleWatch(ScheduleWindow& window, const ScheduleSettings& settings, AutomaticUpload::List& list,
                             DayLog& log, Wait wait)
    : window_(window), settings_(settings), list_(list), log_(log),
      wait_(wait ? std::move(wait) : Wait(&MessageDelay::wait))
{
    uploadTrigger_.setObjectName(QStringLiteral("uploadTrigger"));
    uploadTrigger_.setInterval(uploadTriggerMs);
}

void ScheduleWatch::everySecond()
{
    const QDateTime now = DailySchedule::now(window_.longTimeFormat());
    const QDate today = now.date();

    // A new day's switch that a failing save held back is tried again every second, also
    // after the rollover's window, until it succeeds.
    const bool rolloverTime = DailySchedule::inRolloverWindow(now.time());
    bool switched = false;
    if (rolloverTime || log_.rolloverDue())
        switched = log_.rollover();
    if (rolloverTime || switched) {
        if (!window_.initialisationArmed())
            window_.armInitialisation();
        window_.resetDatePickers({.start = today.addDays(-1),
                                  .end = today,
                                  .sendLogDay = today,
                                  .earliest = today.addDays(-pickerRangeDays),
                                  .latest = today});
    }

    const bool on = settings_.on;
    const QTime configured = settings_.time;
    if (on) {
        watchUploadTime(now, configured);
        previousTick_ = now;
    } else {
        // A window that passed while the schedule was off is not made up when it is switched on.
        previousTick_.reset();
    }
    window_.setStatusPanel(1, DailySchedule::countdownPanelText(on, now.time(), configured));
    window_.setStatusPanel(0, DailySchedule::schedulePanelText(on, configured, window_.longTimeFormat()));
}

void ScheduleWatch::watchUploadTime(const QDateTime& now, QTime configured)
{
    const bool inWindow = DailySchedule::inUploadWindow(now.time(), configured);
    // No tick fell into the window: the thread was busy through all of it.
    const bool missed = !inWindow && previousTick_ && previousTick_->date() == now.date() &&
                        DailySchedule::windowPassedBetween(previousTick_->time(), now.time(), configured);
    if (!inWindow && !missed)
        return;
    window_.showUploadPage();
    armUpload(now.date(), configured);
}

void ScheduleWatch::armUpload(QDate day, QTime configured)
{
    // The upload trigger stays on during the upload's first pause, which covers the rest of the
    // window; the day's mark also keeps a clock set back into the window from arming a second
    // upload.
    const QDateTime mark(day, configured);
    if (uploadTrigger_.isActive() || armedFor_ == mark)
        return;
    if (barred_) {
        armedFor_ = mark;
        log_.add(QString::fromUtf16(barredLine));
        return;
    }
    uploadTrigger_.start();
    armedFor_ = mark;
    log_.add(QStringLiteral(" --- 准备自动上传..."));
}

void ScheduleWatch::uploadTriggered()
{
    if (running_ || window_.sendSequenceRunning()) {
        uploadTrigger_.stop();
        pending_ = true;
        return;
    }
    upload();
    runPendingUpload();
}

void ScheduleWatch::sendSequenceEnded()
{
    runPendingUpload();
}

void ScheduleWatch::runPendingUpload()
{
    while (pending_ && !running_ && !window_.sendSequenceRunning())
        upload();
}

void ScheduleWatch::upload()
{
    pending_ = false;
    running_ = true;
    try {
        uploadSteps();
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
}

void ScheduleWatch::uploadSteps()
{
    // Start-up initialisation runs during the pause and reloads the reporting address, the key
    // and the company code from the settings row before anything is sent.
    window_.armInitialisation();
    wait_(initialisationWaitMs);
    uploadTrigger_.stop();
    try {
        AutomaticUpload(list_, window_, log_, wait_, pacing_).run();
    } catch (const std::exception& error) {
        const QString reason = QString::fromUtf8(error.what());
        log_.add(QStringLiteral(" --- 出错：") + reason);
        window_.uploadFailed(reason);
    }
}

} // namespace tevrok
