#pragma once

#include "access/AccessContext.h"
#include "config/ScheduleSettings.h"
#include "core/ProgramCore.h"
#include "platform/LocaleFormats.h"

#include <QString>

#include <memory>

class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QWidget;

namespace tevrok {

class ActivityLog;
class RegisterPage;
class RepaintThrottle;
class ScheduleWatch;
class SendLogPage;
class SendSequenceStatus;
class SettingsPage;
class StatusPanels;
class UploadPage;
class WindowSchedule;

// What the main window is made of besides its own widgets, and how the parts meet: the activity log
// over the log view, the program core, the daily schedule with its view of the window, the four
// pages with their copy menus, and the login gating over the pages' commands. It also holds what
// the window's commands share: the operator logged in, the installation record, this run's formats.
class WindowAssembly {
public:
    // The main window's own parts the others are built on.
    struct Window {
        QWidget& window; // the pages' parent, whose font their grids size their columns in
        QTabWidget& pages;
        QPlainTextEdit& logView;
        QTimer& initialisation;
        QTimer& autoSave;
        QTimer& idleClose;
        StatusPanels& status;
        QString executablePath;
    };

    // While the automatic upload sends, the window paints at most once in this time.
    static constexpr int uploadRepaintIntervalMs = 1000;

    explicit WindowAssembly(const Window& window);
    ~WindowAssembly();
    WindowAssembly(const WindowAssembly&) = delete;
    WindowAssembly& operator=(const WindowAssembly&) = delete;

    const Window& window() const { return window_; }
    // The executable's folder, with a trailing separator; tumbel.ini lies in it.
    QString executableFolder() const;
    QString iniPath() const;

    ActivityLog& log() { return *log_; }
    // The program without its window: the connection and its query objects, the reporting settings,
    // start-up initialisation and the upload list. Its transport is the seam tests replace to keep
    // reports in the process.
    ProgramCore& core() { return *core_; }
    ScheduleWatch& schedule() { return *scheduleWatch_; }
    // The daily upload's switch and time, as the settings page shows them.
    ScheduleSettings& scheduleSettings() { return scheduleSettings_; }
    // What the result panel shows of the automatic upload and the continuous send.
    SendSequenceStatus& sequenceStatus() { return *sequenceStatus_; }
    AccessContext& access() { return *access_; }

    UploadPage& uploadPage() { return *uploadPage_; }       // "信息上报"
    RegisterPage& registerPage() { return *registerPage_; } // "用户信息"
    SendLogPage& sendLogPage() { return *sendLogPage_; }    // "报送记录"
    SettingsPage& settingsPage() { return *settingsPage_; } // "基础信息"

    // CurrentOperator: the operator who last logged in as super account; empty while nobody is.
    QString& currentOperator() { return currentOperator_; }
    // From the billing database's installation record, read at start-up: the organisation
    // heads the window title and names the desktop shortcut; the note closes the title.
    ProgramCore::Installation& installation() { return installation_; }
    // The short-date and long-time formats in effect when the program started; the program's
    // own date and time texts use them.
    platform::LocaleFormats& formats() { return formats_; }

    // The program was asked to end (SIGTERM, SIGINT; platform::Termination): true once no send
    // is under way any more (the one in progress finishes and is recorded, nothing new starts),
    // after the log has been saved. The window then ends without its question.
    bool endWhenRequested();

private:
    void buildPages();
    void buildCopyMenus();

    Window window_;
    platform::LocaleFormats formats_ = platform::LocaleFormats::program();
    QString currentOperator_;
    ProgramCore::Installation installation_;
    ScheduleSettings scheduleSettings_;
    std::unique_ptr<ActivityLog> log_;
    // Made after the log, which it writes to; gone before it.
    std::unique_ptr<ProgramCore> core_;
    std::unique_ptr<SendSequenceStatus> sequenceStatus_;
    // The schedule's view of the window, and the logic of the schedule's timers.
    std::unique_ptr<RepaintThrottle> repaints_;
    std::unique_ptr<WindowSchedule> scheduleWindow_;
    std::unique_ptr<ScheduleWatch> scheduleWatch_;
    std::unique_ptr<AccessContext> access_;
    // The four pages of the tabs, children of the window.
    UploadPage* uploadPage_ = nullptr;
    RegisterPage* registerPage_ = nullptr;
    SendLogPage* sendLogPage_ = nullptr;
    SettingsPage* settingsPage_ = nullptr;
};

} // namespace tevrok
