#pragma once

#include "reporting/SendProgress.h"

#include <QDate>
#include <QWidget>

#include <memory>

class QMenu;
class QPushButton;

namespace Ui {
class UploadPage;
}

namespace tevrok {

class ActivityLog;
class DataGrid;
class ProgramCore;
class ScheduleWatch;

// The upload page "信息上报", its layout in UploadPage.ui: the mode, the date window, the upload list
// with its context menu, and the commands that select, send and export the list. The logic is the
// core's upload list; the page reads its controls, calls it and shows the result.
//
// Every click runs its handler through tevrok::guarded; called directly (as the window and
// tests do) a handler lets its error through.
class UploadPage : public QWidget {
    Q_OBJECT

public:
    struct Context {
        ProgramCore& core;
        // The grid's export writes its lines here and names the operator in the file.
        ActivityLog& log;
        const QString& currentOperator;
        // An automatic upload waits for the page's send sequences and the reading editor, and
        // none of them starts while it runs.
        ScheduleWatch& schedule;
    };

    explicit UploadPage(Context context, QWidget* parent = nullptr);
    ~UploadPage() override;

    // "组织数据": the list in the selected mode and date window; a start after the end is said.
    void select();
    // "自动" / "手动": the date window is for the automatic mode only.
    void modeChanged();
    // The hidden "单次发送": the send operation on the current row.
    void send();
    // "单次发送" and the grid's menu item: sends the current row and moves to the next.
    void sendAndAdvance();
    // "连续发送" / "停止": asks, then sends to the end of the list; clicked during the run it stops after
    // the current row.
    void toggleContinuous();
    // "导出信息".
    void exportList();
    // The grid's double-click, Enter or F2 and its menu's "修改读数": the reading editor on the
    // current row (of the manual list).
    void openReadingEditor();

    // The page has become visible: "组织数据" is clicked.
    void shown();
    // The automatic upload's selection: the start date, "自动" and the selection.
    void selectCandidates(QDate start);
    // The pickers' accepted range first, then their dates, so that no date is clamped to the
    // range of the day before.
    void resetDates(QDate start, QDate end, QDate earliest, QDate latest);
    // Holds back the commands that would replace or move the list, for the automatic upload's
    // sends (a send sequence of the page holds them by itself).
    void holdListCommands(bool hold);
    // A send sequence runs or the reading editor is open.
    bool busy() const;

    DataGrid* grid() const { return grid_; }
    // "导出信息", one of the commands a login unlocks.
    QPushButton* exportCommand() const;
    QMenu* contextMenu() const { return gridMenu_; }

signals:
    // A single send of the page ended: how (SendResultText), for the result panel; warning: the
    // report did not go through.
    void sendResult(const QString& text, bool warning);
    // A word for the result panel about what nothing else on the page tells (a reversed date
    // range, a failed selection); warning: something failed.
    void notice(const QString& text, bool warning);
    // A continuous send has come as far as progress says, and has ended so.
    void sequenceProgressed(const SendProgress& progress);
    void sequenceEnded(const SendProgress& progress);

private:
    class SendSequence;
    void buildGrid();
    template <class Sender, class Signal>
    void connectGuarded(Sender* sender, Signal signal, void (UploadPage::*handler)());
    bool sending() const;
    // The grid's tooltip says how the manual list's rows open in the reading editor.
    void showHowRowsOpen();
    // The selection without a word; false when a send sequence keeps the list as it stands.
    bool selectList();

    Context context_;
    std::unique_ptr<Ui::UploadPage> ui_;
    DataGrid* grid_ = nullptr;
    QMenu* gridMenu_ = nullptr;
    QAction* sendAction_ = nullptr; // "单次发送"
    QAction* editAction_ = nullptr; // "修改读数"
    std::unique_ptr<SendSequence> held_;
    bool readingEditorOpen_ = false;
};

} // namespace tevrok
