#include "widgets/DataGrid.h"

#include "widgets/DataGridFooter.h"
#include "widgets/GridCellDelegate.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace tevrok {

namespace {
// The row indicator at the left: a narrow strip that marks the current row, without text.
constexpr int indicatorWidth = 12;
// The line between two columns, taken off a cell's width.
constexpr int gridLineWidth = 1;
// The column titles: one whole text line and a pixel.
constexpr int headerPadding = 2;
// Differs from every row, -1 included, so that the next report is sent.
constexpr int noRowReported = -2;
} // namespace

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), columnModel_(new GridColumnModel(this)), footer_(new DataGridFooter(this))
{
    QTableView::setModel(columnModel_);
    setItemDelegate(new GridCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    setShowGrid(true);
    // Tab leaves the grid for the next control; the arrow keys move between rows.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);

    QHeaderView* columnsHeader = horizontalHeader();
    columnsHeader->setSectionResizeMode(QHeaderView::Interactive);
    columnsHeader->setSectionsMovable(false);
    columnsHeader->setStretchLastSection(false);
    columnsHeader->setHighlightSections(false);

    QHeaderView* indicator = verticalHeader();
    // Fixed, uniform row heights: the view never measures rows, whatever their number.
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setSectionsClickable(false);
    indicator->setHighlightSections(true);
    indicator->setFixedWidth(indicatorWidth);
    applyRowHeight();
    keepSelectionVisible();
    // QTableView's corner button, which its own layout pass places; ours places it instead.
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        cornerButton_ = button;

    connect(columnModel_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnLayout();
        rowsChanged();
    });
    connect(columnModel_, &QAbstractItemModel::rowsInserted, this, &DataGrid::rowsChanged);
    connect(columnModel_, &QAbstractItemModel::rowsRemoved, this, &DataGrid::rowsChanged);
    connect(columnModel_, &QAbstractItemModel::rowsMoved, this, &DataGrid::rowsChanged);
    connect(columnModel_, &QAbstractItemModel::layoutChanged, this, &DataGrid::rowsChanged);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DataGrid::reportCurrentRow);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowDoubleClicked(index.row()); });

    connect(columnsHeader, &QHeaderView::sectionResized, this,
            [this](int column, int, int newWidth) { columnResized(column, newWidth); });
    connect(columnsHeader, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(columnsHeader, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
}

void DataGrid::setModel(QAbstractItemModel* dataModel)
{
    columnModel_->setSourceModel(dataModel);
}

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    columns_ = columns;
    for (GridColumn& column : columns_) {
        column.width = std::max(column.width, widthToShowWhole(column));
    }
    columnModel_->setColumns(columns);
    // The reset above laid the columns out; the count column may have moved.
    footer_->setCountColumn(columnModel_->columnOfField(footerCountField_));
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].visible = visible;
    setColumnHidden(column, !visible);
}

void DataGrid::applyColumnLayout()
{
    applyingLayout_ = true;
    QHeaderView* header = horizontalHeader();
    for (qsizetype column = 0; column < columns_.size(); ++column) {
        const GridColumn& layout = columns_.at(column);
        header->resizeSection(int(column), layout.width > 0 ? layout.width : header->defaultSectionSize());
        setColumnHidden(int(column), !layout.visible);
    }
    applyingLayout_ = false;
}

int DataGrid::widthToShowWhole(const GridColumn& column) const
{
    const QHeaderView* header = horizontalHeader();
    const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int width = header->fontMetrics().horizontalAdvance(column.title) + 2 * headerMargin + gridLineWidth + 1;
    if (!column.sample.isEmpty()) {
        const int textWidth = fontMetrics().horizontalAdvance(column.sample);
        // The advance is rounded; the text is laid out to fractions of a pixel.
        width = std::max(width, textWidth + 2 * GridCellDelegate::textMargin(this) + gridLineWidth + 1);
    }
    return width;
}

void DataGrid::columnResized(int column, int newWidth)
{
    footer_->update();
    // Hiding a column reports a width of 0; that is not a width to keep.
    if (applyingLayout_ || newWidth <= 0 || column < 0 || column >= columns_.size())
        return;
    columns_[column].width = newWidth;
}

void DataGrid::setFooterCountField(const QString& fieldName)
{
    footerCountField_ = fieldName;
    footer_->setCountColumn(columnModel_->columnOfField(fieldName));
}

void DataGrid::setListLength(std::optional<int> rows)
{
    footer_->setListLength(rows);
}

QString DataGrid::footerText(int column) const
{
    return footer_->text(column);
}

void DataGrid::setRowTextColour(RowTextColour colour)
{
    columnModel_->setRowTextColour(std::move(colour));
}

void DataGrid::refreshRowColours()
{
    // The colour is asked for whenever a cell is painted; painting again is all it takes.
    viewport()->update();
}

void DataGrid::setContextMenu(QMenu* menu)
{
    contextMenu_ = menu;
}

QMenu* DataGrid::contextMenu() const
{
    return contextMenu_;
}

int DataGrid::rowCount() const
{
    return columnModel_->rowCount();
}

int DataGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount()) {
        selectionModel()->clear();
        reportCurrentRow();
        return;
    }
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (isColumnHidden(column)) {
        column = 0;
        while (column + 1 < columnModel_->columnCount() && isColumnHidden(column))
            ++column;
    }
    const QModelIndex target = columnModel_->index(row, column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
}

void DataGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    const int current = currentRow();
    currentRowRemoved_ = !parent.isValid() && current >= start && current <= end;
    removingRows_ = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DataGrid::rowsChanged()
{
    removingRows_ = false;
    footer_->refresh();
    // The row that took the removed current row's place is another record, even where its
    // number is the same.
    if (std::exchange(currentRowRemoved_, false))
        reportedRow_ = noRowReported;
    // A data set stands on its first record once it has rows; so does the grid.
    if (currentRow() < 0 && rowCount() > 0 && columnModel_->columnCount() > 0)
        setCurrentRow(0);
    else
        reportCurrentRow();
}

void DataGrid::reportCurrentRow()
{
    if (removingRows_)
        return;
    const int row = currentRow();
    if (row == reportedRow_)
        return;
    reportedRow_ = row;
    emit currentRowChanged(row);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenu_ == nullptr) {
        event->ignore();
        return;
    }
    QPoint at = event->globalPos();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // From the keyboard: under the current row, not wherever the mouse happens to be.
        const QRect current = visualRect(currentIndex());
        const QPoint corner = current.isValid() ? current.bottomLeft() : QPoint(0, 0);
        at = viewport()->mapToGlobal(corner);
    }
    contextMenu_->popup(at);
    event->accept();
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2;
    if (opens && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat() && currentRow() >= 0)
            emit rowOpenKeyPressed(currentRow());
        return;
    }
    // The view moves the current row inside its own key handling; what moved it is only known
    // here.
    const int before = currentRow();
    QTableView::keyPressEvent(event);
    const int after = currentRow();
    if (after != before && after >= 0)
        emit rowMovedByKey(after);
}

QModelIndex DataGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Whole rows are selected, so Home and End go to the first and the last row, as with Ctrl.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        applyRowHeight();
        break;
    case QEvent::PaletteChange:
        keepSelectionVisible();
        break;
    case QEvent::StyleChange:
        applyRowHeight();
        keepSelectionVisible();
        break;
    default:
        break;
    }
}

void DataGrid::applyRowHeight()
{
    const int height = GridCellDelegate::rowHeight(fontMetrics());
    QHeaderView* indicator = verticalHeader();
    indicator->setMinimumSectionSize(std::min(indicator->minimumSectionSize(), height));
    indicator->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(fontMetrics().height() + headerPadding);
    updateGeometries();
}

void DataGrid::keepSelectionVisible()
{
    QPalette colours = palette();
    bool changed = false;
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        const QBrush& active = colours.brush(QPalette::Active, role);
        if (colours.brush(QPalette::Inactive, role) != active) {
            colours.setBrush(QPalette::Inactive, role, active);
            changed = true;
        }
    }
    // Setting the palette sends another PaletteChange; then nothing differs any more.
    if (changed)
        setPalette(colours);
}

void DataGrid::updateGeometries()
{
    // The margin changes below resize the viewport, which asks for this again.
    if (layingOut_)
        return;
    layingOut_ = true;
    // QTableView's own pass sets the viewport's margins without the footer strip and then
    // measures the scroll ranges for that taller viewport; putting the strip back afterwards
    // hides and shows the scroll bars in turn, through the event queue, for ever. Here the
    // margins hold the headers and the footer together, so the ranges are measured once for
    // the viewport that is really there.
    QHeaderView* indicator = verticalHeader();
    QHeaderView* header = horizontalHeader();
    const int indicatorWidth = indicator->isHidden() ? 0
                                                     : std::clamp(indicator->sizeHint().width(),
                                                                  indicator->minimumWidth(), indicator->maximumWidth());
    const int headerHeight =
        header->isHidden() ? 0
                           : std::clamp(header->sizeHint().height(), header->minimumHeight(), header->maximumHeight());
    const int footerHeight = footer_->sizeHint().height();
    const QMargins margins(indicatorWidth, headerHeight, 0, footerHeight);
    if (viewportMargins() != margins)
        setViewportMargins(margins);

    const QRect area = viewport()->geometry();
    const int left = area.left() - indicatorWidth;
    indicator->setGeometry(left, area.top(), indicatorWidth, area.height());
    header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);
    if (cornerButton_ != nullptr) {
        cornerButton_->setHidden(indicator->isHidden() || header->isHidden());
        cornerButton_->setGeometry(left, area.top() - headerHeight, indicatorWidth, headerHeight);
    }
    footer_->setGeometry(left, area.bottom() + 1, area.right() - left + 1, footerHeight);
    footer_->raise();
    footer_->update();

    fitScrollRanges();
    layingOut_ = false;
    // Past QTableView's pass on purpose (see above): only the base view's own part.
    QAbstractItemView::updateGeometries(); // NOLINT(bugprone-parent-virtual-call)
}

void DataGrid::fitScrollRanges()
{
    QHeaderView* indicator = verticalHeader();
    QHeaderView* header = horizontalHeader();
    // When everything fits into the viewport without scroll bars, the ranges are measured for
    // that size, so that bars shown now go away; otherwise for the viewport as it is. Either
    // way the scroll area's next layout keeps the viewport's size and nothing is measured again.
    QSize size = viewport()->size();
    const QSize largest = maximumViewportSize();
    if (largest.width() >= header->length() && largest.height() >= indicator->length())
        size = largest;

    QScrollBar* across = horizontalScrollBar();
    int columnsInView = 0;
    for (int visual = header->count() - 1, width = 0; visual >= 0; --visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        width += header->sectionSize(column);
        if (width > size.width())
            break;
        ++columnsInView;
    }
    across->setPageStep(size.width());
    across->setRange(0, std::max(0, header->length() - size.width()));
    across->setSingleStep(std::max(size.width() / (std::max(columnsInView, 1) + 1), 2));

    QScrollBar* down = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        down->setPageStep(size.height());
        down->setRange(0, std::max(0, indicator->length() - size.height()));
        indicator->setOffset(down->value());
        return;
    }
    // Rows all have the default height (fixed sections), so the rows that fit are one division.
    const int rows = indicator->count() - indicator->hiddenSectionCount();
    const int rowsInView = std::max(1, size.height() / std::max(1, indicator->defaultSectionSize()));
    down->setRange(0, std::max(0, rows - rowsInView));
    down->setPageStep(rowsInView);
    down->setSingleStep(1);
    if (rowsInView >= rows)
        indicator->setOffset(0);
    else if (down->maximum() > 0 && down->value() == down->maximum())
        indicator->setOffsetToLastSection();
    else
        indicator->setOffsetToSectionPosition(down->value());
}

} // namespace tevrok
