#pragma once

#include <QString>
#include <QWidget>

#include "data/SqlDialect.h"

#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace Ui {
class RegisterPage;
}

namespace tevrok {

class ActivityLog;
class Connection;
class DataSet;
class DataSetModel;
class DataGrid;
struct ReportingSettings;

// The account register page "用户信息": the grid over the register list with its context menu, and the
// edit panel that saves, deletes and switches register rows. The layout comes from RegisterPage.ui
// beside it.
//
// The panel's platform-number and ledger-number edits are tied by a change cascade that runs on
// every change of their text, typed or set by the program, except while the panel is filled
// from a row: the fill shows the row as stored. The save relies on it to clear the other fields
// after an insert.
//
// The window connects "刷新列表" (which it also clicks when the page is shown); every other click,
// menu item and edit change of the page is connected here and runs through tevrok::guarded. Called directly (as tests
// do) a handler lets its error through.
class RegisterPage : public QWidget {
    Q_OBJECT

public:
    struct Context {
        Connection& connection;
        // The register list.
        DataSet& registerList;
        // The scratch query for the lookup, the existence test and the insert or update.
        DataSet& scratchQuery;
        ActivityLog& log;
        // CurrentOperator: empty while nobody is logged in.
        const QString& currentOperator;
        // Its company code heads a generated platform number.
        const ReportingSettings& reporting;
        // The statements of the server the connection talks to, asked for at each statement.
        std::function<const SqlDialect&()> dialect;
    };

    // Builds the grid in its group box and the context menu with "删除" and "转“手动”".
    explicit RegisterPage(Context context, QWidget* parent = nullptr);
    ~RegisterPage() override;

    DataGrid* grid() const { return grid_; }
    DataSetModel* model() const { return model_; }
    // The grid's context menu; the copy submenu is appended after its last separator.
    QMenu* contextMenu() const { return gridMenu_; }
    // Gated commands.
    QPushButton* saveButton() const;   // "添加/修改"
    QPushButton* deleteButton() const; // "删除用户"
    QPushButton* exportButton() const; // "导出数据"
    // For the window, which connects it to refresh().
    QPushButton* refreshButton() const; // "刷新列表"

    // Reload the list at the remembered position, then fill the panel.
    void refresh(); // "刷新列表"
    // The panel from the current row.
    void fillPanel(); // "填充" (hidden)
    // A click on a data cell, and the current row moved by the keyboard: fill the panel.
    void cellClicked();   // a cell clicked
    void rowMovedByKey(); // the current row moved by a key
    // The change cascade; a fill from the list does not run it.
    void stationNoChanged();    // the platform number edited
    void ledgerNumberChanged(); // the ledger number edited
    // The find box: typing moves the grid to the first customer with the text (CustomerSearch),
    // Enter to the next one after the current row; the panel shows it. None found is said.
    void findCustomer();
    void findNextCustomer();
    QLineEdit* findEdit() const { return findEdit_; }
    // Name and address from billing; found means automatic mode.
    void lookUpCustomer(); // "获取信息"
    // Update every row with the platform number, or insert a new one.
    void saveRow(); // "添加/修改"
    // Delete the current row, after asking.
    void deleteRow(); // "删除用户", "删除"
    // The list to a file the user chooses.
    void exportList(); // "导出数据"
    // Put the current row into manual mode, after asking.
    void setManual(); // "转“手动”"
    // The context menu opens: "删除" and "转“手动”" need a logged-in operator and an enabled
    // "删除用户".
    void contextMenuOpening(); // the context menu opens

signals:
    // A word for the result panel about what nothing else on the page tells (a billing lookup that finds nothing).
    void notice(const QString& text);

private:
    void connectClick(QPushButton* button, void (RegisterPage::*handler)());
    void connectTrigger(QAction* action, void (RegisterPage::*handler)());
    void connectTextChange(QLineEdit* edit, void (RegisterPage::*handler)());
    void buildGrid();
    void buildContextMenu();
    void buildFindBox();
    void showFound(int row);
    QString registerLine(const QString& action) const;
    // The required fields are there, no other row has the ledger number, and the operator
    // confirms a change of an existing row's ledger number or name.
    bool saveAllowed(const SqlDialect::RegisterRow& row);

    std::unique_ptr<Ui::RegisterPage> ui_;
    Context context_;
    DataGrid* grid_ = nullptr;
    DataSetModel* model_ = nullptr;
    QMenu* gridMenu_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QAction* manualAction_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    // While the panel is filled from the list.
    bool filling_ = false;
};

} // namespace tevrok
