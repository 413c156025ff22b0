#pragma once

#include "data/SqlDialect.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPushButton;

namespace Ui {
class SendLogPage;
}

namespace tevrok {

class ActivityLog;
class Connection;
class DataSet;
class DataSetModel;
class DBGridEh;

// The send-log page "报送记录" (TabSheet3 of the main window): the grid DBGridEh3 over the send
// log (ADOQuery3), newest sends first, narrowed by platform number and send date, with its
// context menu PopupMenu2. The layout comes from SendLogPage.ui beside it, and every widget's
// objectName is its component name.
//
// The window connects "刷新显示" (which it also clicks when the page is shown and after a
// withdrawal) and "撤回" (N10, made here and disabled like every gated command); the page's other
// buttons, radio buttons and "查询" are connected here and run through tevrok::guarded. Called directly (as tests do) a
// handler lets its error through.
class SendLogPage : public QWidget {
    Q_OBJECT

public:
    struct Context {
        Connection& connection;
        // The send-log list (ADOQuery3).
        DataSet& sendLog;
        // The statements of the server the connection talks to, asked for at each reload.
        std::function<const SqlDialect&()> dialect;
        // The export's log line names the operator; empty while nobody is logged in.
        ActivityLog& log;
        const QString& currentOperator;
    };

    explicit SendLogPage(Context context, QWidget* parent = nullptr);
    ~SendLogPage() override;

    DBGridEh* grid() const { return DBGridEh3; }
    DataSetModel* model() const { return model_; }
    // PopupMenu2; the copy submenu is appended after its last separator.
    QMenu* contextMenu() const { return PopupMenu2; }
    // For the withdrawal, a gated command.
    QAction* withdrawAction() const { return N10; } // N10 "撤回"
    // For the export, a gated command.
    QPushButton* exportButton() const; // Button13 "导出表格"
    // For the window, which connects it to refresh().
    QPushButton* refreshButton() const; // Button6 "刷新显示"

    // Puts the send-date pickers at these days; the list waits for "刷新显示".
    void setDateRange(QDate first, QDate last); // DateTimePicker4, DateTimePicker5
    // The conditions the page's controls give now.
    SqlDialect::SendLogFilter filter() const;

    // Reload with the current conditions, at the remembered position. The window runs it when
    // the page is shown and after a withdrawal.
    void refresh(); // Button6 "刷新显示"
    // No conditions, then reload.
    void showAll(); // Button12 "全部显示"
    // The radio buttons only enable or disable the pickers; the list waits for "刷新显示".
    void allDatesChosen();  // RadioButton3 "所有日期"
    void dateRangeChosen(); // RadioButton4 "发送日期：从"
    // The list to a file the user chooses.
    void exportList(); // Button13 "导出表格"
    // Every send of the current row's platform number.
    void showSendsOfCurrentStation(); // N12 "查询"

private:
    void buildGrid();
    void buildContextMenu();

    std::unique_ptr<Ui::SendLogPage> ui;
    Context context_;
    DBGridEh* DBGridEh3 = nullptr;
    DataSetModel* model_ = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* N10 = nullptr;
    QAction* N12 = nullptr;
};

} // namespace tevrok
