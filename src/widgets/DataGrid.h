#pragma once

#include "widgets/ErrorDisplay.h"
#include "widgets/GridColumn.h"
#include "widgets/GridColumnModel.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <optional>

class QAbstractButton;
class QMenu;

namespace tevrok {

class DataGridFooter;

// The program's read-only data grid (the three pages' lists): a view over the model of a data set
// whose columns are the set's fields, headed by the field names. The window chooses the columns
// (title, field, width, visibility), one of which may show the row numbers; a footer row under the
// rows shows the row count under one column. Whole rows are selected, one at a time, and the
// selection stays visible when the grid loses the focus.
//
// Nothing is copied: every painted cell is read from the data set's model through a
// GridColumnModel, and the row numbers and the footer cost the same with 10 or 100,000 rows.
//
// setModel() takes the data set's model; model() is the grid's own column model (the columns as
// shown, titles as headers), which is what a writer of the grid's contents reads.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    using RowTextColour = GridColumnModel::RowTextColour;

    explicit DataGrid(QWidget* parent = nullptr);

    // The data set's model; nullptr shows no rows. The grid does not own it.
    void setModel(QAbstractItemModel* dataModel) override;
    QAbstractItemModel* dataModel() const { return columnModel_->sourceModel(); }
    GridColumnModel* columnModel() const { return columnModel_; }

    // Replaces the columns. A width of 0 or less takes the width the column's title and sample
    // need; a column narrower
    // than its title or its sample value needs with the grid's font is widened to show them
    // whole. Widths the user sets by dragging are kept, also when the data set is reopened.
    void setColumns(const QList<GridColumn>& columns);
    QList<GridColumn> columns() const { return columns_; }
    void setColumnVisible(int column, bool visible);

    // The footer shows the row count under the first column of that field (ignoring case);
    // empty or a field no column shows: no count.
    void setFooterCountField(const QString& fieldName);
    QString footerCountField() const { return footerCountField_; }
    // A list that holds fewer rows than it has (read a page at a time as the grid scrolls) gives
    // its length here: the footer shows it in place of the rows the model holds, and no number
    // while it is not known (nullopt). Until then the footer counts the model's rows.
    void setListLength(std::optional<int> rows);
    // The footer cell's text under a column.
    QString footerText(int column) const;
    DataGridFooter* footer() const { return footer_; }

    // The text colour of each painted row (empty: the ordinary colour). The selected row keeps
    // the highlight's text colour so that it stays readable. When what the hook depends on
    // changes, call refreshRowColours().
    void setRowTextColour(RowTextColour colour);
    void refreshRowColours();

    // Shown on a right-click or the menu key over the grid; the window keeps ownership.
    void setContextMenu(QMenu* menu);
    QMenu* contextMenu() const;

    int rowCount() const;
    // The current row, -1 when there is none (no rows).
    int currentRow() const;
    // Makes the row current and selects it, scrolling it into view; -1 clears the current row.
    void setCurrentRow(int row);

    // Keeps the grid's current row and a data model's in step, whichever of the two moves. The
    // model reports its row with a currentRowChanged(int) signal and takes one with a
    // setCurrentRow(int) slot; a move it refuses ends in the error display.
    template <class Model> void followCurrentRow(Model* model)
    {
        connect(this, &DataGrid::currentRowChanged, model,
                [model](int row) { guarded([&] { model->setCurrentRow(row); }); });
        connect(model, &Model::currentRowChanged, this, [this](int row) {
            if (currentRow() != row)
                setCurrentRow(row);
        });
    }

signals:
    // The current row changed, by the user, by setCurrentRow or because rows came or went
    // (also when the current row was removed and the next one took its number); -1 when there
    // is no current row any more.
    void currentRowChanged(int row);
    // A double-click on a data cell of that row.
    void rowDoubleClicked(int row);
    // The user moved the current row with the keyboard (arrows, Page Up/Down, Home/End);
    // follows currentRowChanged.
    void rowMovedByKey(int row);
    // Enter or F2 on the current row, which a grid whose rows open (for editing) opens.
    void rowOpenKeyPressed(int row);

protected:
    void updateGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColumnLayout();
    int widthToShowWhole(const GridColumn& column) const;
    void applyRowHeight();
    void keepSelectionVisible();
    void fitScrollRanges();
    void rowsChanged();
    void reportCurrentRow();
    void columnResized(int column, int newWidth);

    GridColumnModel* columnModel_;
    DataGridFooter* footer_;
    QList<GridColumn> columns_;
    QString footerCountField_;
    QPointer<QMenu> contextMenu_;
    int reportedRow_ = -1;
    // While rows are being removed the view moves the current row out of their way; the row it
    // lands on is reported once the rows are gone.
    bool removingRows_ = false;
    bool currentRowRemoved_ = false;
    bool layingOut_ = false;
    QAbstractButton* cornerButton_ = nullptr;
    bool applyingLayout_ = false;
};

} // namespace tevrok
