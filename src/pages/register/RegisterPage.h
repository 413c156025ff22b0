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
class DBGridEh;
struct ReportingSettings;

// The account register page "用户信息" (TabSheet2 of the main window): the grid DBGridEh2 over
// the register list (ADOQuery2) with its context menu PopupMenu1, and the edit panel that saves,
// deletes and switches register rows. The layout comes from RegisterPage.ui beside it, and
// every widget's objectName is its component name.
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
        // The register list (ADOQuery2).
        DataSet& registerList;
        // The scratch query for the lookup, the existence test and the insert or update (ADOQuery4).
        DataSet& scratchQuery;
        ActivityLog& log;
        // CurrentOperator: empty while nobody is logged in.
        const QString& currentOperator;
        // Its company code heads a generated platform number.
        const ReportingSettings& reporting;
        // The statements of the server the connection talks to, asked for at each statement.
        std::function<const SqlDialect&()> dialect;
    };

    // Builds the grid DBGridEh2 in GroupBox4 and the context menu PopupMenu1 with "删除" (N9)
    // and "转“手动”" (N17).
    explicit RegisterPage(Context context, QWidget* parent = nullptr);
    ~RegisterPage() override;

    DBGridEh* grid() const { return DBGridEh2; }
    DataSetModel* model() const { return model_; }
    // PopupMenu1; the copy submenu is appended after its last separator.
    QMenu* contextMenu() const { return PopupMenu1; }
    // Gated commands.
    QPushButton* saveButton() const;   // Button4 "添加/修改"
    QPushButton* deleteButton() const; // Button8 "删除用户"
    QPushButton* exportButton() const; // Button14 "导出数据"
    // For the window, which connects it to refresh().
    QPushButton* refreshButton() const; // Button7 "刷新列表"

    // Reload the list at the remembered position, then fill the panel.
    void refresh(); // Button7 "刷新列表"
    // The panel from the current row.
    void fillPanel(); // Button9 "填充" (hidden)
    // A click on a data cell, and the current row moved by the keyboard: fill the panel.
    void cellClicked();   // DBGridEh2 cell click
    void rowMovedByKey(); // DBGridEh2 key move
    // The change cascade; a fill from the list does not run it.
    void stationNoChanged();    // Edit3 change
    void ledgerNumberChanged(); // Edit4 change
    // Name and address from billing; found means automatic mode.
    void lookUpCustomer(); // Button10 "获取信息"
    // Update every row with the platform number, or insert a new one.
    void saveRow(); // Button4 "添加/修改"
    // Delete the current row, after asking.
    void deleteRow(); // Button8 "删除用户", N9 "删除"
    // The list to a file the user chooses.
    void exportList(); // Button14 "导出数据"
    // Put the current row into manual mode, after asking.
    void setManual(); // N17 "转“手动”"
    // The context menu opens: "删除" and "转“手动”" need a logged-in operator and an enabled
    // "删除用户".
    void contextMenuOpening(); // PopupMenu1 popup

private:
    void connectClick(QPushButton* button, void (RegisterPage::*handler)());
    void connectTrigger(QAction* action, void (RegisterPage::*handler)());
    void connectTextChange(QLineEdit* edit, void (RegisterPage::*handler)());
    void buildGrid();
    void buildContextMenu();
    QString registerLine(const QString& action) const;
    // The required fields are there, no other row has the ledger number, and the operator
    // confirms a change of an existing row's ledger number or name.
    bool saveAllowed(const SqlDialect::RegisterRow& row);

    std::unique_ptr<Ui::RegisterPage> ui;
    Context context_;
    DBGridEh* DBGridEh2 = nullptr;
    DataSetModel* model_ = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N9 = nullptr;
    QAction* N17 = nullptr;
    // While the panel is filled from the list.
    bool filling_ = false;
};

} // namespace tevrok
