#pragma once

#include "platform/LocaleFormats.h"
#include "reporting/SendProgress.h"

#include <QString>

#include <optional>

class QWidget;

namespace tevrok {

class StatusPanels;

// What the window shows of its send sequences, the automatic upload and a continuous send: their
// progress in the result panel while they run, their outcome once they end (it stays until the
// next run, in the warning colour when something did not go through, and the taskbar entry
// flashes when the window is not in front), and, for the close question, what quitting would
// stop.
class SendSequenceStatus {
public:
    // window: whose taskbar entry flashes; formats: the times of the outcomes are written with
    // the program's long-time format.
    SendSequenceStatus(StatusPanels& panels, QWidget& window, const platform::LocaleFormats& formats)
        : panels_(panels), window_(window), formats_(formats)
    {
    }

    // A sequence runs and has come as far as progress says.
    void progressed(const SendProgress& progress);
    // It has ended as progress says.
    void ended(const SendProgress& progress);
    // A run that could not even start its sends (the automatic upload's selection failed):
    // SendProgress::failureText.
    void failed(SendProgress::Sequence sequence, const QString& reason);

    // Where the running sequence stands; nothing while none runs.
    const std::optional<SendProgress>& running() const { return running_; }

private:
    void alert();
    QString now() const;

    StatusPanels& panels_;
    QWidget& window_;
    const platform::LocaleFormats& formats_;
    std::optional<SendProgress> running_;
};

} // namespace tevrok
