#pragma once

#include "access/AccessContext.h"
#include "platform/LocaleFormats.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <memory>

class QCloseEvent;
class QResizeEvent;
class QLabel;
class QProgressBar;
class QShowEvent;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace tevrok {

class ActivityLog;
class ProgramCore;
class ScheduleWatch;
class RegisterPage;
class SendLogPage;
class SettingsPage;
class UploadPage;
class WindowSchedule;

// TForm1, module Unit1: the main window. It holds the toolbar, the menu, the four pages, the
// log panel, the status bar and the timers; what they do is the program core's and the pages'.
// Its layout is MainWindow.ui; every widget's objectName is its component name. Each handler
// that a click, a menu, a timer or a page change runs is called through tevrok::guarded, so no
// exception crosses the event loop. A handler called directly (as tests do) lets its error
// through to the caller.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // executablePath: the running program's full path; tumbel.ini lies in its folder. Empty
    // means the running executable's own path.
    explicit MainWindow(const QString& executablePath = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // The executable's full path and its folder (with a trailing separator).
    QString executablePath() const { return executablePath_; }
    QString executableFolder() const;

    ActivityLog& activityLog() { return *log_; }
    // The installation's lock could not be had: the schedule makes no automatic upload.
    void barAutomaticUpload();
    // The program was asked to end (SIGTERM, SIGINT; platform::Termination): true once no send
    // is under way any more (the one in progress finishes and is recorded, nothing new starts),
    // after the log has been saved. The window then ends without its question.
    bool endWhenRequested();
    // LogFileName: the day's log file name.
    QString LogFileName() const;

    // The three panels of StatusBar1, 0 to 2; another index throws std::out_of_range.
    void setStatusPanel(int index, const QString& text);
    QString statusPanel(int index) const;

    // The program without its window: the connection ADOConnection1 and its query objects, the
    // reporting settings, start-up initialisation and the upload list. Its transport is the
    // seam tests replace to keep reports in the process.
    ProgramCore& core() { return *core_; }

    // TabSheet1 "信息上报".
    UploadPage& uploadPage() { return *uploadPage_; }

    // The short-date and long-time formats in effect when the program started; the program's
    // own date and time texts use them.
    const platform::LocaleFormats& formats() const { return formats_; }

public slots:
    // Page 0, the program's formats, the pickers' dates, every gated command off, the day's
    // log, the settings of tumbel.ini; start-up follows on Timer1.
    void prepare();          // FormCreate
    void logViewChanged();   // Memo1 change
    void connectionClosed(); // ADOConnection1 AfterDisconnect

    void logIn();     // ToolButton1 "登录注销", N4 "登录"
    void quit();      // ToolButton2 "关闭系统", N2 "退出"
    void showAbout(); // N6 "关于"
    // Withdraws the send-log list's current report on the withdrawal page.
    void withdraw();              // N10 "撤回"
    void updateOnline();          // N14 "在线升级"
    void createDesktopShortcut(); // N15 "桌面快捷方式"
    // The progress bar lies over the second status panel.
    void placeProgressBar(); // FormResize

    // Virtual: tests make them fail.
    virtual void saveLog();         // Button5 "保存日志"
    virtual void refreshRegister(); // Button7 "刷新列表"
    void refreshSendLog();          // Button6 "刷新显示"

    // Start-up: the installation record's title and shortcut, the settings row, the program's
    // tables, the send-log rows kept back.
    void Timer1Timer();
    // The schedule's watch and its automatic upload.
    void Timer2Timer();
    void Timer3Timer();
    // The log's automatic save, and the idle close of the connection.
    void Timer4Timer();
    void Timer5Timer();

protected:
    // Saves the activity log, then asks whether to quit; true lets the window close.
    bool mayClose(); // FormCloseQuery

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    template <class Sender, class Signal>
    void connectGuarded(Sender* sender, Signal signal, void (MainWindow::*handler)());
    void buildStatusBar();
    void sizeToolBarButtons();
    QTimer* makeTimer(const char* name, int intervalMs, bool active, void (MainWindow::*handler)());
    void pageChanged(int index);

    void buildPages();
    void buildCopyMenus();
    // The schedule's view of this window, and the logic of Timer2 and Timer3.
    std::unique_ptr<WindowSchedule> scheduleWindow_;
    std::unique_ptr<ScheduleWatch> scheduleWatch_;
    void reportScheduleState();

    Ui::MainWindow* ui;

    // Widgets the layout file cannot place: the status bar's progress bar and its panels.
    QProgressBar* ProgressBar1 = nullptr;
    std::array<QLabel*, 3> statusPanels{};
    // After the three panels, in the rest of the bar: how the last send of the upload page ended.
    QLabel* sendResultPanel_ = nullptr;

    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer4 = nullptr;
    QTimer* Timer5 = nullptr;

    // From the billing database's installation record: the organisation heads the window title
    // and names the desktop shortcut; the note closes the title.
    QString OrganisationName;
    QString TitleNote;
    // The operator who last logged in as super account; empty while nobody is.
    QString CurrentOperator;
    platform::LocaleFormats formats_ = platform::LocaleFormats::program();

    QString executablePath_;
    std::unique_ptr<ActivityLog> log_;
    // Made after the log, which it writes to; gone before it.
    std::unique_ptr<ProgramCore> core_;
    std::unique_ptr<AccessContext> access_;
    // Pages 1 to 3 of PageControl1.
    UploadPage* uploadPage_ = nullptr;     // TabSheet1 "信息上报"
    RegisterPage* registerPage_ = nullptr; // TabSheet2 "用户信息"
    SendLogPage* sendLogPage_ = nullptr;   // TabSheet3 "报送记录"
    SettingsPage* settingsPage_ = nullptr; // TabSheet4 "基础信息"
    bool shownBefore_ = false;
};

} // namespace tevrok
