#pragma once

#include "data/DataSet.h"

#include <QDialog>

class QKeyEvent;
class QShowEvent;

namespace Ui {
class TForm3;
}

namespace tevrok {

struct AccessContext;

// The login dialog "权限 审核" (module Unit3, instance Form3). A billing operator types the
// password of a super account; a match names the operator and unlocks the gated commands of
// the main window, anything else locks them. The layout comes from resources/Unit3.ui and
// every widget's objectName is its component name.
//
// The buttons run their handlers through tevrok::guarded; called directly (as tests do) a
// handler lets its error through.
class TForm3 : public QDialog {
    Q_OBJECT

public:
    explicit TForm3(AccessContext& context, QWidget* parent = nullptr);
    ~TForm3() override;

    // ToolButton1Click of the main window (toolbar "登录注销", menu "登录"): a fresh dialog,
    // so its password edit starts empty, shown modally. Its result is of no interest.
    static void showModal(AccessContext& context, QWidget* parent);

    Ui::TForm3* ui;
    // The dialog's own query, on the main window's connection.
    DataSet ADOQuery1;

public slots:
    // "确定": one login attempt with the typed password.
    void Button1Click();
    // "关闭": withdraws adding, modifying, deleting and saving the settings, then closes.
    void Button2Click();

protected:
    // Esc presses "关闭"; the title bar's close box closes without touching anything.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AccessContext& context_;
};

} // namespace tevrok
