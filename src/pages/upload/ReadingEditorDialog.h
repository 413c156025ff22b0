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

// The reading editor "抄表水量": the operator corrects the reading, the volume and the reading date of
// the manual customers in the upload list, row by row. The dialog has no data of its own: its data
// source is the main window's upload list, edited in place, so the grid behind it follows its
// current row. The reading and volume edits are bound to the fields zs and sl and write into the
// register row the list row was read from; the reading date is written by a separate update on
// "保存". The layout comes from ReadingEditorDialog.ui beside it.
//
// The buttons, the navigator and the copy labels run their handlers through tevrok::guarded;
// called directly (as tests do) a handler lets its error through.
class ReadingEditorDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReadingEditorDialog(ReadingEditorContext& context, QWidget* parent = nullptr);
    ~ReadingEditorDialog() override;

    // A double-click on the upload list: in manual mode, on a list with rows and while no send
    // sequence works through the list, a new dialog shown modally, then the selection runs again.
    // Returns whether the dialog was shown.
    static bool open(ReadingEditorContext& context, QWidget* parent);

public slots:
    // Sets the date picker: from 60 days ago up to today, at yesterday.
    void resetDatePicker(); // when the dialog is made
    // A date picked by the user puts the list's current row into the edit state.
    void datePicked(); // a date picked
    // Post, set the reading date, next row, read the list again at the noted position.
    void save(); // "保存"
    // Save, then close.
    void saveAndClose(); // "确定"
    // Cancels an edit of the current row and closes.
    void cancelAndClose(); // "关闭"
    // Copy the shown name, address, ledger number and platform number.
    void copyName();
    void copyAddress();
    void copyLedgerNumber();
    void copyStationNo();

protected:
    // Esc presses "关闭".
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::ReadingEditorDialog> ui_;
    // The upload list the data-bound controls and the navigator act on.
    DataSet* uploadList_;
    // The dialog's own query on the main window's connection; it only updates the reading date.
    DataSet readingDateQuery_;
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
