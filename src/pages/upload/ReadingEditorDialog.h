#pragma once

#include "data/DataSet.h"

#include <QDialog>

#include <array>
#include <memory>

class QKeyEvent;
class QLabel;
class QShowEvent;

namespace Ui {
class ReadingEditorDialog;
}

namespace tevrok {

class DataBoundControls;
struct ReadingEditorContext;

// The reading editor "抄表水量" (Form2 of Unit2): the operator corrects the reading, the volume
// and the reading date of the manual customers in the upload list, row by row. The dialog has no data of its own: its
// data source is the main window's upload list, edited in place, so the grid behind it follows its current row. The
// reading and volume edits are bound to the fields zs and sl and write into the register row the list row was read
// from; the reading date is written by a separate update on "保存". The layout comes from
// ReadingEditorDialog.ui beside it, and every widget's objectName is its component name.
//
// The buttons, the navigator and the copy labels run their handlers through tevrok::guarded;
// called directly (as tests do) a handler lets its error through.
class ReadingEditorDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReadingEditorDialog(ReadingEditorContext& context, QWidget* parent = nullptr);
    ~ReadingEditorDialog() override;

    // DBGridEh1DblClick of the main window: in manual mode, on a list with rows and while no
    // send sequence works through the list, a new dialog shown modally, then the selection
    // runs again. Returns whether the dialog was shown.
    static bool open(ReadingEditorContext& context, QWidget* parent);

public slots:
    // Sets the date picker: from 60 days ago up to today, at yesterday.
    void resetDatePicker(); // FormCreate
    // A date picked by the user puts the list's current row into the edit state.
    void datePicked(); // DateTimePicker1 change
    // Post, set the reading date, next row, read the list again at the noted position.
    void save(); // Button1 "保存"
    // Save, then close.
    void saveAndClose(); // BitBtn1 "确定"
    // Cancels an edit of the current row and closes.
    void cancelAndClose(); // BitBtn2 "关闭"
    // Copy the shown name, address, ledger number and platform number.
    void copyName();         // DBText1
    void copyAddress();      // DBText2
    void copyLedgerNumber(); // DBText3
    void copyStationNo();    // DBText4

protected:
    // Esc presses "关闭".
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::ReadingEditorDialog* ui;
    // The upload list the data-bound controls and the navigator act on.
    DataSet* uploadList_; // DataSource1
    // The dialog's own query on the main window's connection; it only updates the reading date.
    DataSet readingDateQuery_; // ADOQuery1
    // A value label that copies its text when clicked.
    struct CopyLabel {
        QLabel* label;
        void (ReadingEditorDialog::*click)();
    };

    bool isCommand(const QWidget* widget) const;

    ReadingEditorContext& context_;
    std::unique_ptr<DataBoundControls> bound_;
    std::array<CopyLabel, 4> copyLabels_{};
};

} // namespace tevrok
