#pragma once

#include <QAction>
#include <QPointer>
#include <QWidget>

namespace tevrok {

// The seven commands of the main window that only a super-account login enables: the
// register's "添加/修改" and "删除用户", "保存设置", the three exports and the send log's "撤回".
// Each page hands over its own as typed pointers; every one must be there.
class GatedCommands {
public:
    struct Commands {
        QWidget* saveRegisterRow = nullptr;   // "添加/修改"
        QWidget* deleteRegisterRow = nullptr; // "删除用户"
        QWidget* saveSettings = nullptr;      // "保存设置"
        QWidget* exportSendLog = nullptr;     // "导出表格"
        QWidget* exportRegister = nullptr;    // "导出数据"
        QWidget* exportUploadList = nullptr;  // "导出信息"
        QAction* withdraw = nullptr;          // "撤回"
    };

    // A command missing from commands throws std::logic_error: a command that nobody gates
    // would stay enabled without a login.
    explicit GatedCommands(const Commands& commands);

    // All seven, in order: the result of a login attempt.
    void setAllEnabled(bool enabled);
    // "关闭" of the login dialog: disables adding/modifying, deleting and saving the settings,
    // and leaves the exports and the withdrawal as they are.
    void withdrawEditing();

private:
    // Guarded: a command deleted with its page is left out.
    QPointer<QWidget> saveRegisterRow_;
    QPointer<QWidget> deleteRegisterRow_;
    QPointer<QWidget> saveSettings_;
    QPointer<QWidget> exportSendLog_;
    QPointer<QWidget> exportRegister_;
    QPointer<QWidget> exportUploadList_;
    QPointer<QAction> withdraw_;
};

} // namespace tevrok
