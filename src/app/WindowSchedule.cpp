#include "app/WindowSchedule.h"

#include "app/SendSequenceStatus.h"
#include "pages/sendlog/SendLogPage.h"
#include "pages/upload/UploadPage.h"
#include "runtime/ProgramClock.h"
#include "widgets/RepaintThrottle.h"

#include <QTabWidget>
#include <QTimer>

namespace tevrok {

WindowSchedule::WindowSchedule(Window window) : window_(std::move(window)) {}

void WindowSchedule::attachPages(UploadPage& upload, SendLogPage& sendLog)
{
    upload_ = &upload;
    sendLog_ = &sendLog;
}

std::string WindowSchedule::longTimeFormat() const
{
    return window_.formats.longTime;
}

bool WindowSchedule::initialisationArmed() const
{
    return window_.initialisation.isActive();
}

void WindowSchedule::armInitialisation()
{
    window_.initialisation.start();
}

void WindowSchedule::resetDatePickers(const PickerDates& dates)
{
    upload_->resetDates(dates.start, dates.end, dates.earliest, dates.latest);
    sendLog_->setDateRange(dates.sendLogDay, dates.sendLogDay);
}

void WindowSchedule::showUploadPage()
{
    // Showing page 0 when another page was showing runs its selection through the page change.
    window_.pages.setCurrentIndex(0);
}

void WindowSchedule::selectCandidates(QDate start)
{
    showUploadPage();
    upload_->selectCandidates(start);
}

void WindowSchedule::setStatusPanel(int index, const QString& text)
{
    window_.setStatusPanel(index, text);
}

void WindowSchedule::uploadFailed(const QString& reason)
{
    progress_.reset();
    window_.sequenceStatus.failed(SendProgress::Sequence::AutomaticUpload, reason);
}

void WindowSchedule::selected(int rows)
{
    progress_.emplace(SendProgress::Sequence::AutomaticUpload, rows);
    window_.sequenceStatus.progressed(*progress_);
}

void WindowSchedule::sent(const SendOperation::Outcome& outcome)
{
    if (!progress_)
        return;
    progress_->add(outcome);
    window_.sequenceStatus.progressed(*progress_);
}

void WindowSchedule::sentAgain(const SendOperation::Outcome& outcome)
{
    if (!progress_)
        return;
    progress_->addAgain(outcome);
    window_.sequenceStatus.progressed(*progress_);
}

void WindowSchedule::paused(int seconds)
{
    if (!progress_)
        return;
    const QString format = QString::fromStdString(window_.formats.longTime);
    progress_->setPaused(ProgramClock::now().addSecs(seconds).toString(format));
    window_.sequenceStatus.progressed(*progress_);
}

void WindowSchedule::resumed()
{
    if (!progress_)
        return;
    progress_->setPaused({});
    window_.sequenceStatus.progressed(*progress_);
}

void WindowSchedule::ended(AutomaticUpload::End end)
{
    if (!progress_)
        return;
    if (end != AutomaticUpload::End::Finished)
        progress_->stop(AutomaticUpload::stopReason(end));
    window_.sequenceStatus.ended(*progress_);
    progress_.reset();
}

bool WindowSchedule::sendSequenceRunning() const
{
    return upload_->busy();
}

void WindowSchedule::holdListCommands(bool hold)
{
    upload_->holdListCommands(hold);
    window_.repaints.setActive(hold);
}

} // namespace tevrok
