/*
 * Paints the strip beneath a table view's rows and shows a row count under one column. It keeps no
 * column layout of its own: each paint reads order, widths, hidden sections and scroll position
 * from the view's header, so a change there needs a repaint from outside. The painted number and
 * the accessible description both come from text().
 */
#include "widgets/DataGridFooter.h"

#include "widgets/GridCellDelegate.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>

namespace tevrok {

namespace {
// The text starts this far right of the cell's left edge, as in the data cells.
constexpr int textIndent = 3;
} // namespace

DataGridFooter::DataGridFooter(QTableView* view) : QWidget(view), view_(view)
{
    setObjectName(QStringLiteral("footer"));
    setAccessibleName(QStringLiteral("合计行"));
}

void DataGridFooter::setCountColumn(int column)
{
    countColumn_ = column;
    refresh();
}

void DataGridFooter::setListLength(std::optional<int> rows)
{
    // Stays set from the first call on: even with nullopt, text() no longer counts the model's
    // rows but gives an empty cell.
    listLengthGiven_ = true;
    listLength_ = rows;
    refresh();
}

QString DataGridFooter::text(int column) const
{
    // refresh() passes countColumn_ itself, so without the test for negatives a count column of -1
    // would match and yield a number.
    if (column < 0 || column != countColumn_ || view_->model() == nullptr)
        return {};
    if (listLengthGiven_)
        return listLength_ ? QString::number(*listLength_) : QString();
    return QString::number(view_->model()->rowCount());
}

QSize DataGridFooter::sizeHint() const
{
    // One row high; DataGrid::updateGeometries reserves this height as the viewport's bottom
    // margin.
    return {view_->horizontalHeader()->length(), view_->verticalHeader()->defaultSectionSize()};
}

void DataGridFooter::refresh()
{
    // Nothing here listens to the model, so the owner calls this when rows come or go.
    const QString count = text(countColumn_);
    setAccessibleDescription(count.isEmpty() ? QString() : QStringLiteral("行数 %1").arg(count));
    update();
}

void DataGridFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.brush(QPalette::Window));

    const QHeaderView* header = view_->horizontalHeader();
    // Our own x of the viewport's left edge: left of it lies the row indicator's cell.
    const int viewportLeft = view_->viewport()->geometry().left() - geometry().left();
    const int viewportRight = view_->viewport()->geometry().right() - geometry().left();
    QStyleOption option;
    option.initFrom(view_);
    const QColor lineColour =
        QColor::fromRgba(static_cast<QRgb>(view_->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, view_)));
    painter.setPen(lineColour);
    painter.drawLine(0, 0, width() - 1, 0);
    if (viewportLeft > 0)
        painter.drawLine(viewportLeft - 1, 0, viewportLeft - 1, height() - 1);

    // Keeps a partly scrolled column from painting over the row indicator's cell.
    painter.setClipRect(QRect(QPoint(viewportLeft, 0), QPoint(viewportRight, height() - 1)));
    const int columns = header->count();
    for (int visual = 0; visual < columns; ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        // The position is negative for a column scrolled off to the left. With viewportLeft 12,
        // position -30 and width 100, the cell spans -18 to 81 and shows from 12; with width 25 it
        // ends at 6 and is skipped.
        const QRect cell(viewportLeft + header->sectionViewportPosition(column), 0, header->sectionSize(column),
                         height());
        if (cell.left() > viewportRight)
            break;
        if (cell.right() < viewportLeft)
            continue;
        painter.setPen(lineColour);
        painter.drawLine(cell.right(), 0, cell.right(), cell.bottom());
        const QString cellText = text(column);
        if (!cellText.isEmpty()) {
            painter.setPen(colours.color(QPalette::WindowText));
            // Below the line at the top, placed like the text of the rows.
            const QRect area = cell.adjusted(textIndent, 1, -1, 0);
            painter.drawText(QPoint(area.left(), GridCellDelegate::baseline(area, fontMetrics())), cellText);
        }
    }
}

} // namespace tevrok
