#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace tevrok {

class ActivityLog;
class Connection;
class DataSet;
class DataSetModel;
class DBGridEh;
class SqlDialect;

// The account register page "用户信息" (TabSheet2 of the main window): the grid DBGridEh2 over
// ADOQuery2 with its context menu PopupMenu1, and the edit panel that saves, deletes and
// switches register rows.
//
// The panel's platform-number and ledger-number edits are tied by a change cascade that runs on
// every change of their text, typed or set by the program, except while the panel is filled
// from a row: the fill shows the row as stored. The save relies on it to clear the other fields
// after an insert.
//
// The page object lives as a child of the page. The window runs Button7Click itself ("刷新列表"
// is connected by the window, which also runs it when the page is shown); every other click,
// menu item and edit change of the page is connected here and runs through tevrok::guarded.
// Called directly (as tests do) a handler lets its error through.
class RegisterPage : public QObject {
    Q_OBJECT

public:
    struct Context {
        Connection& connection;
        // The register list, and the scratch query for the lookup, the existence test and the
        // insert or update.
        DataSet& ADOQuery2;
        DataSet& ADOQuery4;
        ActivityLog& log;
        // CurrentOperator: empty while nobody is logged in.
        const QString& currentOperator;
        // Edit10 of the settings page: the company code that heads a generated platform number.
        const QLineEdit& companyCode;
        // The statements of the server the connection talks to, asked for at each statement.
        std::function<const SqlDialect&()> dialect;
    };

    // Finds the page's widgets by their component names under page (Edit3..Edit6, CheckBox2,
    // CheckBox3, Button4, Button8, Button9, Button10, GroupBox4), builds the grid DBGridEh2 in GroupBox4
    // and the context menu PopupMenu1 with "删除" (N9) and "转“手动”" (N17); a missing widget
    // throws std::logic_error.
    RegisterPage(QWidget* page, Context context);
    ~RegisterPage() override;

    DBGridEh* grid() const { return DBGridEh2; }
    DataSetModel* model() const { return model_; }
    // PopupMenu1; the copy submenu is appended after its last separator.
    QMenu* contextMenu() const { return PopupMenu1; }

    // "刷新列表": reload the list at the remembered position, then fill.
    void Button7Click();
    // Hidden "填充": the panel from the current row.
    void Button9Click();
    void DBGridEh2CellClick();
    // The grid's current row moved by the keyboard: fills the panel like a click.
    void DBGridEh2KeyMove();
    // The change cascade; a fill from the list does not run it.
    void Edit3Change();
    void Edit4Change();
    // "获取信息": name and address from billing; found means automatic mode.
    void Button10Click();
    // "添加/修改": update every row with the platform number, or insert a new one.
    void Button4Click();
    // "删除用户" and the menu's "删除".
    void Button8Click();
    // "转“手动”".
    void N17Click();
    // The context menu opens: "删除" and "转“手动”" need a logged-in operator and an enabled
    // "删除用户".
    void PopupMenu1Popup();

private:
    template <class Widget> Widget* widget(const char* name) const;
    void connectClick(QPushButton* button, void (RegisterPage::*handler)());
    void connectTrigger(QAction* action, void (RegisterPage::*handler)());
    void connectTextChange(QLineEdit* edit, void (RegisterPage::*handler)());
    void buildGrid(QWidget* groupBox);
    void buildContextMenu();
    QString registerLine(const QString& action) const;

    QWidget* page_;
    Context context_;
    QLineEdit* Edit3;
    QCheckBox* CheckBox3;
    QLineEdit* Edit4;
    QPushButton* Button10;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QCheckBox* CheckBox2;
    QPushButton* Button4;
    QPushButton* Button8;
    QPushButton* Button9;
    DBGridEh* DBGridEh2 = nullptr;
    DataSetModel* model_ = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N9 = nullptr;
    QAction* N17 = nullptr;
    // While the panel is filled from the list.
    bool filling_ = false;
};

} // namespace tevrok
