#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

class QCloseEvent;
class QResizeEvent;
class QSessionManager;
class QShowEvent;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace tevrok {

class ActivityLog;
class ProgramCore;
class StatusPanels;
class UploadPage;
class WindowAssembly;
class WindowCommands;
class WindowStartup;

// The main window, with the toolbar, the menu, the four pages' tabs, the log panel, the status bar
// and the timers. What they do is the program core's, the pages' and the commands'; WindowAssembly
// makes and joins them. Its layout is MainWindow.ui. Each handler that a click, a menu, a timer or
// a page change runs is called through tevrok::guarded, so no exception crosses the event loop. A
// handler called directly (as tests do) lets its error through to the caller.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // executablePath: the running program's full path; tumbel.ini lies in its folder. Empty
    // means the running executable's own path.
    explicit MainWindow(const QString& executablePath = QString(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // The pages, the core, the log and the schedule of this window.
    WindowAssembly& assembly() { return *assembly_; }
    ActivityLog& activityLog();
    ProgramCore& core();
    UploadPage& uploadPage();
    StatusPanels& statusPanels() { return *statusPanels_; }
    // The day's log file name.
    QString logFileName() const;

    // Virtual: tests make them fail.
    virtual void saveLog();         // "保存日志"
    virtual void refreshRegister(); // "刷新列表"

    // Start-up initialisation (WindowStartup::initialise).
    void runInitialisation();
    // The schedule's watch and its automatic upload.
    void everySecond();
    void uploadTriggered();
    // The log's automatic save, and the idle close of the connection.
    void autoSaveLog();
    void closeIdleConnection();

    // The system's session ends (Windows shuts down or logs the user off): the window asks as
    // when it is closed, and Cancel keeps the session from ending. OK ends what sends as a close
    // does; the window then closes without asking again.
    void sessionEnding(QSessionManager& manager);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sizeToolBarButtons();
    // The pages' height with every command of every page in view: the yielding log panel
    // leaves them this much before they scroll.
    int pagesNeed() const;
    void connectCommands();
    void showShortcuts();
    QTimer* makeTimer(const char* name, int intervalMs, bool active, void (MainWindow::*handler)());
    // A page shown: its list is read again (the settings page has none).
    void pageChanged(int index);

    std::unique_ptr<Ui::MainWindow> ui_;
    std::unique_ptr<StatusPanels> statusPanels_;
    QTimer* initialisationTimer_ = nullptr;
    QTimer* everySecondTimer_ = nullptr;
    QTimer* autoSaveTimer_ = nullptr;
    QTimer* idleCloseTimer_ = nullptr;
    std::unique_ptr<WindowAssembly> assembly_;
    // Both use the assembly; gone before it.
    std::unique_ptr<WindowStartup> startup_;
    std::unique_ptr<WindowCommands> commands_;
    bool shownBefore_ = false;
    // The operator said OK to the session's end.
    bool quitConfirmed_ = false;
};

} // namespace tevrok
