#include "export/GridExportTable.h"

#include "widgets/DBGridEh.h"
#include "widgets/DBGridFooter.h"

#include <QDateTime>

#include <utility>

namespace tevrok {

namespace {

// SQLite keeps date-times as text in this form (local time); SQL Server gives QDateTime.
// Either way the export writes a date.
QVariant storedValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString();
    constexpr qsizetype storedLength = 19; // "YYYY-MM-DD HH:MM:SS"
    if (text.size() != storedLength || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ')
        return value;
    const QDateTime at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return at.isValid() ? QVariant(at) : value;
}

} // namespace

GridExportTable::GridExportTable(const DBGridEh& grid, QString caption) : grid_(grid), caption_(std::move(caption))
{
    const QList<GridColumn> layout = grid.columns();
    for (qsizetype column = 0; column < layout.size(); ++column) {
        if (layout.at(column).visible && !grid.isColumnHidden(int(column)))
            columns_.append(int(column));
    }
}

QString GridExportTable::columnTitle(int column) const
{
    return grid_.columns().value(columns_.value(column, -1)).title;
}

int GridExportTable::rowCount() const
{
    return grid_.columnModel()->rowCount();
}

QVariant GridExportTable::value(int row, int column) const
{
    const GridColumnModel* model = grid_.columnModel();
    const int gridColumn = columns_.value(column, -1);
    if (gridColumn < 0)
        return {};
    if (model->isRowNumberColumn(gridColumn))
        return row + 1;
    return storedValue(model->data(model->index(row, gridColumn), Qt::EditRole));
}

QVariant GridExportTable::footerValue(int column) const
{
    const int gridColumn = columns_.value(column, -1);
    if (gridColumn >= 0 && gridColumn == grid_.footer()->countColumn())
        return rowCount();
    return {};
}

} // namespace tevrok
