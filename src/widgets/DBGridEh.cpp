#include "widgets/DBGridEh.h"

#include "widgets/DBGridFooter.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace tevrok {

namespace {
// The row indicator at the left: a narrow strip that marks the current row, without text.
constexpr int indicatorWidth = 12;
// Space above and below the text of a row.
constexpr int rowPadding = 4;
// Differs from every row, -1 included, so that the next report is sent.
constexpr int noRowReported = -2;
} // namespace

DBGridEh::DBGridEh(QWidget* parent)
    : QTableView(parent), columnModel_(new GridColumnModel(this)), footer_(new DBGridFooter(this))
{
    QTableView::setModel(columnModel_);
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

    connect(columnModel_, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnLayout();
        rowsChanged();
    });
    connect(columnModel_, &QAbstractItemModel::rowsInserted, this, &DBGridEh::rowsChanged);
    connect(columnModel_, &QAbstractItemModel::rowsRemoved, this, &DBGridEh::rowsChanged);
    connect(columnModel_, &QAbstractItemModel::rowsMoved, this, &DBGridEh::rowsChanged);
    connect(columnModel_, &QAbstractItemModel::layoutChanged, this, &DBGridEh::rowsChanged);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DBGridEh::reportCurrentRow);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowDoubleClicked(index.row()); });

    connect(columnsHeader, &QHeaderView::sectionResized, this,
            [this](int column, int, int newWidth) { columnResized(column, newWidth); });
    connect(columnsHeader, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(columnsHeader, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
}

void DBGridEh::setModel(QAbstractItemModel* dataModel)
{
    columnModel_->setSourceModel(dataModel);
}

void DBGridEh::setColumns(const QList<GridColumn>& columns)
{
    columns_ = columns;
    columnModel_->setColumns(columns);
    // The reset above laid the columns out; the count column may have moved.
    footer_->setCountColumn(columnModel_->columnOfField(footerCountField_));
}

void DBGridEh::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columns_.size())
        return;
    columns_[column].visible = visible;
    setColumnHidden(column, !visible);
}

void DBGridEh::applyColumnLayout()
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

void DBGridEh::columnResized(int column, int newWidth)
{
    footer_->update();
    // Hiding a column reports a width of 0; that is not a width to keep.
    if (applyingLayout_ || newWidth <= 0 || column < 0 || column >= columns_.size())
        return;
    columns_[column].width = newWidth;
}

void DBGridEh::setFooterCountField(const QString& fieldName)
{
    footerCountField_ = fieldName;
    footer_->setCountColumn(columnModel_->columnOfField(fieldName));
}

QString DBGridEh::footerText(int column) const
{
    return footer_->text(column);
}

void DBGridEh::setRowTextColour(RowTextColour colour)
{
    columnModel_->setRowTextColour(std::move(colour));
}

void DBGridEh::refreshRowColours()
{
    // The colour is asked for whenever a cell is painted; painting again is all it takes.
    viewport()->update();
}

void DBGridEh::setContextMenu(QMenu* menu)
{
    contextMenu_ = menu;
}

QMenu* DBGridEh::contextMenu() const
{
    return contextMenu_;
}

int DBGridEh::rowCount() const
{
    return columnModel_->rowCount();
}

int DBGridEh::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DBGridEh::setCurrentRow(int row)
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

void DBGridEh::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    const int current = currentRow();
    currentRowRemoved_ = !parent.isValid() && current >= start && current <= end;
    removingRows_ = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void DBGridEh::rowsChanged()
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

void DBGridEh::reportCurrentRow()
{
    if (removingRows_)
        return;
    const int row = currentRow();
    if (row == reportedRow_)
        return;
    reportedRow_ = row;
    emit currentRowChanged(row);
}

void DBGridEh::contextMenuEvent(QContextMenuEvent* event)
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

void DBGridEh::keyPressEvent(QKeyEvent* event)
{
    // The view moves the current row inside its own key handling; what moved it is only known
    // here.
    const int before = currentRow();
    QTableView::keyPressEvent(event);
    const int after = currentRow();
    if (after != before && after >= 0)
        emit rowMovedByKey(after);
}

QModelIndex DBGridEh::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Whole rows are selected, so Home and End go to the first and the last row, as with Ctrl.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DBGridEh::changeEvent(QEvent* event)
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

void DBGridEh::applyRowHeight()
{
    const int height = fontMetrics().height() + rowPadding;
    QHeaderView* indicator = verticalHeader();
    indicator->setMinimumSectionSize(std::min(indicator->minimumSectionSize(), height));
    indicator->setDefaultSectionSize(height);
    updateGeometries();
}

void DBGridEh::keepSelectionVisible()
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

void DBGridEh::updateGeometries()
{
    // Our own margin changes below resize the viewport, which asks for this again.
    if (placingFooter_)
        return;
    placingFooter_ = true;
    // QTableView sets the viewport's margins for its headers and none at the bottom; the
    // footer's strip is taken off afterwards.
    QTableView::updateGeometries();
    const int footerHeight = footer_->sizeHint().height();
    QMargins margins = viewportMargins();
    if (margins.bottom() != footerHeight) {
        margins.setBottom(footerHeight);
        setViewportMargins(margins);
    }
    const QRect area = viewport()->geometry();
    // QTableView measured the row indicator and the scroll range for the taller viewport.
    QHeaderView* indicator = verticalHeader();
    int left = area.left();
    if (!indicator->isHidden()) {
        indicator->setGeometry(indicator->x(), area.top(), indicator->width(), area.height());
        left = indicator->x();
    }
    fitVerticalScrollRange(area.height());
    footer_->setGeometry(left, area.bottom() + 1, area.right() - left + 1, footerHeight);
    footer_->raise();
    footer_->update();
    placingFooter_ = false;
}

void DBGridEh::fitVerticalScrollRange(int viewportHeight)
{
    QScrollBar* bar = verticalScrollBar();
    QHeaderView* indicator = verticalHeader();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        bar->setPageStep(viewportHeight);
        bar->setRange(0, std::max(0, indicator->length() - viewportHeight));
        return;
    }
    // Rows all have the default height (fixed sections), so rows that fit is one division.
    const int rows = rowCount();
    const int rowsInView = std::max(1, viewportHeight / std::max(1, indicator->defaultSectionSize()));
    bar->setPageStep(rowsInView);
    bar->setRange(0, std::max(0, rows - rowsInView));
    if (rowsInView >= rows)
        indicator->setOffset(0);
}

} // namespace tevrok
