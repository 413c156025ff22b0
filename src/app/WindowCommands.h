#pragma once

#include <QString>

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
    // window close. The question follows also when the save fails. While a send runs, OK ends
    // it (endRunningSends) and the window stays until the program ends.
    bool mayQuit() { return confirmQuit() && endRunningSends(); }
    // Saves the activity log, then asks "退出程序吗？", saying beside it what quitting would stop
    // (the automatic upload, also in its pause, a continuous send); true for OK. Once the
    // program is ending, it asks nothing and says no.
    bool confirmQuit();
    // Quitting was confirmed: what sends is ended. The report under way is finished and
    // recorded, nothing further is sent and a pause ends at once; the program then ends by
    // itself (WindowAssembly::endWhenRequested). True when nothing sends, so that the window
    // may close at once.
    bool endRunningSends();
    // What quitting now would stop, for the question; empty when nothing runs.
    QString closingNote();

private:
    // A send runs: the automatic upload (from its first step to its last, pauses included), a
    // continuous or a single send.
    bool sending();

    WindowAssembly& program_;
    QAbstractButton& saveLog_;
};

} // namespace tevrok
