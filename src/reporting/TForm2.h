#pragma once

#include "data/DataSet.h"

#include <QDialog>

#include <array>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QShowEvent;

namespace Ui {
class TForm2;
}

namespace tevrok {

struct ReadingEditorContext;

// The reading editor "抄表水量" (module Unit2, instance Form2): the operator corrects the
// reading, the volume and the reading date of the manual customers in the upload list, row by
// row. The dialog has no data of its own: its data source is the main window's upload list,
// edited in place, so the grid behind it follows its current row. The reading and volume edits
// are bound to the fields zs and sl and write into the register row the list row was read
// from; the reading date is written by a separate update on "保存". The layout comes from
// resources/Unit2.ui and every widget's objectName is its component name.
//
// The buttons, the navigator and the copy labels run their handlers through tevrok::guarded;
// called directly (as tests do) a handler lets its error through.
class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(ReadingEditorContext& context, QWidget* parent = nullptr);
    ~TForm2() override;

    // DBGridEh1DblClick of the main window: in manual mode, on a list with rows and while no
    // send sequence works through the list, a new dialog shown modally, then the selection
    // runs again. Returns whether the dialog was shown.
    static bool open(ReadingEditorContext& context, QWidget* parent);

    Ui::TForm2* ui;
    // The upload list the data-bound controls and the navigator act on.
    DataSet* DataSource1;
    // The dialog's own query on the main window's connection; it only updates the reading date.
    DataSet ADOQuery1;

public slots:
    // Sets the date picker: from 60 days ago up to today, at yesterday.
    void FormCreate();
    // A date picked by the user puts the list's current row into the edit state.
    void DateTimePicker1Change();
    // "保存": post, set the reading date, next row, read the list again at the noted position.
    void Button1Click();
    // "确定": "保存", then "关闭".
    void BitBtn1Click();
    // "关闭": cancels an edit of the current row and closes.
    void BitBtn2Click();
    // Copy the shown name, address, ledger number and platform number.
    void DBText1Click();
    void DBText2Click();
    void DBText3Click();
    void DBText4Click();

protected:
    // Esc presses "关闭".
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class NavigatorLink;

    struct BoundText {
        QLabel* label;
        QString field;
        void (TForm2::*click)();
    };
    struct BoundEdit {
        QLineEdit* edit;
        QString field;
        // Typed into since the field was last shown or written.
        bool typed = false;
    };

    // Shows the current row in the labels and in the edits not typed into.
    void showRow();
    // Forgets what was typed and shows the row as the list holds it.
    void discardTyping();
    // Writes the typed texts into their fields, as a post or a move does first; a text that is
    // not a whole number is refused and stays in its edit.
    void writeTyping();
    void writeTyped(BoundEdit& bound);
    // Cancels the row's edit state and what was typed.
    void cancelEditing();
    void startEditing();
    bool isCommand(const QWidget* widget) const;

    ReadingEditorContext& context_;
    std::array<BoundText, 4> texts_;
    std::array<BoundEdit, 2> edits_;
    std::unique_ptr<NavigatorLink> navigatorLink_;
};

} // namespace tevrok
