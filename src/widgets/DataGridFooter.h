#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QTableView;

namespace tevrok {

// The footer row of a data grid: one cell under each column, lined up with the header and
// scrolled with it, the number of rows in the cell of the count column.
class DataGridFooter : public QWidget {
    Q_OBJECT
public:
    // The footer reads the view's header geometry and model; the view owns the footer.
    explicit DataGridFooter(QTableView* view);

    // -1: no column shows the count.
    void setCountColumn(int column);
    int countColumn() const { return countColumn_; }

    // The list's own length in place of the model's row count (DataGrid::setListLength).
    void setListLength(std::optional<int> rows);

    // What the footer shows under a column: the row count as plain decimal text under the
    // count column, nothing elsewhere. Reading the count is one rowCount() call.
    QString text(int column) const;

    QSize sizeHint() const override;

    // Called by the view when the rows or the columns' geometry changed.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTableView* view_;
    int countColumn_ = -1;
    bool listLengthGiven_ = false;
    std::optional<int> listLength_;
};

} // namespace tevrok
