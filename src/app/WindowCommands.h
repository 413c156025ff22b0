#pragma once

class QAbstractButton;

namespace tevrok {

class WindowAssembly;

// The main window's commands that run a dialog or a tool of another folder, with what the
// window's parts give them; each is one toolbar button or menu item.
class WindowCommands {
public:
    // saveLog: "保存日志", clicked where a command saves the log first, so that its own guard reports a
    // failed save.
    WindowCommands(WindowAssembly& program, QAbstractButton& saveLog) : program_(program), saveLog_(saveLog) {}

    void logIn();     // "登录注销", "登录"
    void showAbout(); // "关于"
    // Withdraws the send-log list's current report on the withdrawal page.
    void withdraw();              // "撤回"
    void updateOnline();          // "在线升级"
    void createDesktopShortcut(); // "桌面快捷方式"

    // The window is to close: saves the activity log, then asks whether to quit; true lets the
    // window close. The question follows also when the save fails.
    bool mayQuit();

private:
    WindowAssembly& program_;
    QAbstractButton& saveLog_;
};

} // namespace tevrok
