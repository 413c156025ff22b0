#pragma once

#include "platform/LocaleFormats.h"
#include "schedule/ScheduleWindow.h"

#include <functional>

class QTabWidget;
class QTimer;

namespace tevrok {

class SendLogPage;
class SettingsPage;
class UploadPage;

// The main window as the daily schedule sees it: the switch and the time of the settings page,
// Timer1 and Timer3, the upload page and the send log's dates, the status bar. Its steps for the
// automatic upload (the page, the mode, the selection) run while no send sequence holds the
// list's commands back; from the first send to the last the upload holds them back like a
// continuous send.
//
// The pages are attached once they are built: the upload page itself waits on the schedule.
class WindowSchedule : public ScheduleWindow {
public:
    struct Window {
        QTimer& initialisation; // Timer1
        QTimer& trigger;        // Timer3
        QTabWidget& pages;      // PageControl1
        const platform::LocaleFormats& formats;
        // StatusBar1's panels.
        std::function<void(int index, const QString& text)> setStatusPanel;
    };

    explicit WindowSchedule(Window window);
    void attachPages(UploadPage& upload, SendLogPage& sendLog, SettingsPage& settings);

    bool scheduleOn() const override;
    QTime configuredTime() const override;
    std::string longTimeFormat() const override;

    bool timer1Enabled() const override;
    void startTimer1() override;
    bool timer3Enabled() const override;
    void startTimer3() override;
    void stopTimer3() override;

    void resetDatePickers(const PickerDates& dates) override;
    void showUploadPage() override;
    void selectCandidates(QDate start) override;

    void setStatusPanel(int index, const QString& text) override;
    bool sendSequenceRunning() const override;
    void holdListCommands(bool hold) override;

private:
    Window w_;
    UploadPage* upload_ = nullptr;
    SendLogPage* sendLog_ = nullptr;
    SettingsPage* settings_ = nullptr;
};

} // namespace tevrok
