#include "app/SendSequenceStatus.h"

#include "app/StatusPanels.h"
#include "runtime/ProgramClock.h"

#include <QApplication>
#include <QWidget>

namespace tevrok {

void SendSequenceStatus::progressed(const SendProgress& progress)
{
    running_ = progress;
    panels_.showProgress(progress.progressText());
}

void SendSequenceStatus::ended(const SendProgress& progress)
{
    running_.reset();
    panels_.showOutcome(progress.outcomeText(now()), progress.needsAttention());
    alert();
}

void SendSequenceStatus::failed(SendProgress::Sequence sequence, const QString& reason)
{
    running_.reset();
    panels_.showOutcome(SendProgress::failureText(sequence, now(), reason), true);
    alert();
}

void SendSequenceStatus::alert()
{
    // An unattended run's end is seen on the taskbar when the window is behind others or
    // minimised; QApplication::alert does nothing for the active window.
    if (!window_.isActiveWindow())
        QApplication::alert(&window_);
}

QString SendSequenceStatus::now() const
{
    return ProgramClock::now().toString(QString::fromStdString(formats_.longTime));
}

} // namespace tevrok
