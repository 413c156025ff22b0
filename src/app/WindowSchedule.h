#pragma once

#include "platform/LocaleFormats.h"
#include "reporting/SendProgress.h"
#include "schedule/ScheduleWindow.h"

#include <functional>
#include <optional>

class QTabWidget;
class QTimer;

namespace tevrok {

class RepaintThrottle;
class SendLogPage;
class SendSequenceStatus;
class UploadPage;

// The main window as the daily schedule sees it: the initialisation timer, the upload page and the
// send log's dates, the status bar. Its steps for the automatic upload (the page, the mode, the selection) run while no
// send sequence holds the list's commands back; from the first send to the last the upload holds them back like a
// continuous send, and the window paints what the sends change (the grid's row, the log, the result panel) together
// once a second rather than after each of them. The upload's progress and outcome go to the result panel.
//
// The pages are attached once they are built: the upload page itself waits on the schedule.
class WindowSchedule : public ScheduleWindow {
public:
    struct Window {
        QTimer& initialisation;
        QTabWidget& pages;
        const platform::LocaleFormats& formats;
        // The status bar's panels.
        std::function<void(int index, const QString& text)> setStatusPanel;
        SendSequenceStatus& sequenceStatus;
        // Holds the window's repaints back while the upload sends.
        RepaintThrottle& repaints;
    };

    explicit WindowSchedule(Window window);
    void attachPages(UploadPage& upload, SendLogPage& sendLog);

    std::string longTimeFormat() const override;

    bool initialisationArmed() const override;
    void armInitialisation() override;

    void resetDatePickers(const PickerDates& dates) override;
    void showUploadPage() override;
    void selectCandidates(QDate start) override;

    void setStatusPanel(int index, const QString& text) override;
    void uploadFailed(const QString& reason) override;
    bool sendSequenceRunning() const override;
    void holdListCommands(bool hold) override;

    void selected(int rows) override;
    void sent(const SendOperation::Outcome& outcome) override;
    void sentAgain(const SendOperation::Outcome& outcome) override;
    void paused(int seconds) override;
    void resumed() override;
    void ended(AutomaticUpload::End end) override;

private:
    Window window_;
    UploadPage* upload_ = nullptr;
    SendLogPage* sendLog_ = nullptr;
    // The running upload's, from its selection to its end.
    std::optional<SendProgress> progress_;
};

} // namespace tevrok
