#pragma once

#include "data/DataSet.h"

#include <QDialog>

#include <memory>

class QKeyEvent;
class QShowEvent;

namespace Ui {
class LoginDialog;
}

namespace tevrok {

struct AccessContext;

// The login dialog "权限 审核". A billing operator types the password of a super account; a match names
// the operator and unlocks the gated commands of the main window, anything else locks them. While
// an operator is logged in, the dialog also names the operator and offers "注销", which logs out. The
// layout comes from LoginDialog.ui beside it.
//
// The buttons run their handlers through tevrok::guarded; called directly (as tests do) a
// handler lets its error through.
class LoginDialog : public QDialog {
    Q_OBJECT

public:
    explicit LoginDialog(AccessContext& context, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // The main window's toolbar "登录注销" and menu "登录": a fresh dialog, so its password edit starts
    // empty, shown modally. Its result is of no interest.
    static void showModal(AccessContext& context, QWidget* parent);

public slots:
    // One login attempt with the typed password.
    void logIn(); // "确定"
    // Withdraws adding, modifying, deleting and saving the settings, then closes.
    void withdrawEditingAndClose(); // "关闭"
    // Back to the state before the login: nobody logged in, every gated command off; then
    // closes.
    void logOut(); // "注销"

protected:
    // Esc presses "关闭"; the title bar's close box closes without touching anything.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The operator's name and "注销" show while somebody is logged in.
    void showOperator();

    std::unique_ptr<Ui::LoginDialog> ui_;
    // The dialog's own query of the super accounts, on the main window's connection.
    DataSet superAccounts_;
    AccessContext& context_;
};

} // namespace tevrok
