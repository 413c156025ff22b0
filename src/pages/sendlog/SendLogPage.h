#pragma once

#include "data/SqlDialect.h"

#include <QDate>
#include <QTimer>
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
class DataGrid;
class SendLogList;

// The send-log page "报送记录": the grid over the send log, newest sends first, narrowed by platform
// number and send date, with its context menu. The layout comes from SendLogPage.ui beside it.
//
// The list is read off the window's thread (SendLogList): a reload shows the first rows when they
// come, the grid fetches further pages as it scrolls to the end, and the footer's count comes
// last. While a reading lasts the grid shows the busy cursor, Esc on the page stops it, and after
// a moment the result panel says so (notice()).
//
// The window connects "刷新显示" (which it also clicks when the page is shown and after a withdrawal)
// and "撤回" (made here and disabled like every gated command); the page's other buttons, radio
// buttons and "查询" are connected here and run through tevrok::guarded. Called directly (as tests
// do) a handler lets its error through.
class SendLogPage : public QWidget {
    Q_OBJECT

public:
    struct Context {
        Connection& connection;
        // The send-log list.
        DataSet& sendLog;
        // The statements of the server the connection talks to, asked for at each reload.
        std::function<const SqlDialect&()> dialect;
        // The export's log line names the operator; empty while nobody is logged in.
        ActivityLog& log;
        const QString& currentOperator;
    };

    explicit SendLogPage(Context context, QWidget* parent = nullptr);
    ~SendLogPage() override;

    DataGrid* grid() const { return grid_; }
    DataSetModel* model() const { return model_; }
    // The grid's context menu; the copy submenu is appended after its last separator.
    QMenu* contextMenu() const { return gridMenu_; }
    // For the withdrawal, a gated command.
    QAction* withdrawAction() const { return withdrawAction_; } // "撤回"
    // For the export, a gated command.
    QPushButton* exportButton() const; // "导出表格"
    // For the window, which connects it to refresh().
    QPushButton* refreshButton() const; // "刷新显示"

    // Puts the send-date pickers at these days; the list waits for "刷新显示".
    void setDateRange(QDate first, QDate last);
    // The conditions the page's controls give now.
    SqlDialect::SendLogFilter filter() const;

    // Reload with the current conditions, at the remembered position. The window runs it when
    // the page is shown and after a withdrawal.
    void refresh(); // "刷新显示"
    // No conditions, then reload.
    void showAll(); // "全部显示"
    // The radio buttons only enable or disable the pickers; the list waits for "刷新显示".
    void allDatesChosen();  // "所有日期"
    void dateRangeChosen(); // "发送日期：从"
    // The list to a file the user chooses.
    void exportList(); // "导出表格"
    // Every send of the current row's platform number.
    void showSendsOfCurrentStation(); // "查询"
    // Stops the reading under way; the list keeps the rows read so far.
    void stopReading(); // Esc
    // A reading or counting of the list is under way.
    bool reading() const;

    // How long a reading lasts before the result panel says that it goes on.
    static constexpr int busyNoticeMs = 300;

signals:
    // A word for the result panel about what nothing else on the page tells: a reversed date
    // range, a long reading's progress and outcome.
    void notice(const QString& text);

private:
    void buildGrid();
    void buildContextMenu();
    void readingBusy(bool busy);

    std::unique_ptr<Ui::SendLogPage> ui_;
    Context context_;
    DataGrid* grid_ = nullptr;
    DataSetModel* model_ = nullptr;
    QMenu* gridMenu_ = nullptr;
    QAction* withdrawAction_ = nullptr;
    QAction* queryAction_ = nullptr;
    std::unique_ptr<SendLogList> reading_;
    QTimer busyNotice_;
    bool busyNoticeShown_ = false;
    bool stopped_ = false;
};

} // namespace tevrok
