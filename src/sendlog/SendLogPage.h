#pragma once

#include "data/SqlDialect.h"

#include <QObject>

#include <functional>

class QAction;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tevrok {

class Connection;
class DataSet;
class DataSetModel;
class DBGridEh;

// The send-log page "报送记录" (TabSheet3 of the main window): the grid DBGridEh3 over
// ADOQuery3, newest sends first, narrowed by platform number and send date, with its context
// menu PopupMenu2.
//
// The window runs Button6Click itself ("刷新显示" is connected by the window, which also runs it
// when the page is shown and after a withdrawal); the page's other buttons, radio buttons and
// "查询" are connected here and run through tevrok::guarded. "撤回" (N10) is created here, disabled
// like every gated command, for the window to connect. Called directly (as tests do) a handler
// lets its error through.
class SendLogPage : public QObject {
    Q_OBJECT

public:
    struct Context {
        Connection& connection;
        // The send-log list.
        DataSet& ADOQuery3;
        // The statements of the server the connection talks to, asked for at each reload.
        std::function<const SqlDialect&()> dialect;
    };

    // Finds the page's widgets by their component names under page (RadioButton3, RadioButton4,
    // DateTimePicker4, DateTimePicker5, Edit7, Button12, GroupBox6), builds the grid DBGridEh3 in
    // GroupBox6 and the context menu PopupMenu2 with "撤回" (N10) and "查询" (N12); a missing
    // widget throws std::logic_error.
    SendLogPage(QWidget* page, Context context);
    ~SendLogPage() override;

    DBGridEh* grid() const { return DBGridEh3; }
    DataSetModel* model() const { return model_; }
    // PopupMenu2; the copy submenu is appended after its last separator.
    QMenu* contextMenu() const { return PopupMenu2; }
    // "撤回", for the withdrawal.
    QAction* withdrawAction() const { return N10; }

    // The conditions the page's controls give now.
    SqlDialect::SendLogFilter filter() const;

    // "刷新显示": reload with the current conditions, at the remembered position.
    void Button6Click();
    // "全部显示": no conditions, then reload.
    void Button12Click();
    // The radio buttons only enable or disable the pickers; the list waits for "刷新显示".
    void RadioButton3Click();
    void RadioButton4Click();
    // "查询": every send of the current row's platform number.
    void N12Click();

private:
    template <class Widget> Widget* widget(const char* name) const;
    void buildGrid(QWidget* groupBox);
    void buildContextMenu();

    QWidget* page_;
    Context context_;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QDateEdit* DateTimePicker4;
    QDateEdit* DateTimePicker5;
    QLineEdit* Edit7;
    QPushButton* Button12;
    DBGridEh* DBGridEh3 = nullptr;
    DataSetModel* model_ = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* N10 = nullptr;
    QAction* N12 = nullptr;
};

} // namespace tevrok
