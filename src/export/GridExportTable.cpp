#include "export/GridExportTable.h"

#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "export/ExportCellForm.h"
#include "export/ExportSnapshot.h"
#include "export/StoredDateTime.h"
#include "widgets/DataGrid.h"
#include "widgets/DataGridFooter.h"

#include <QDateTime>

#include <utility>

namespace tevrok {

namespace {

// SQLite keeps date-times as text in this form (local time); SQL Server gives QDateTime.
// Either way the export writes a date.
QVariant storedValue(const QVariant& value)
{
    if (value.userType() != QMetaType::QString || value.isNull())
        return value;
    const QDateTime at = StoredDateTime::parse(value.toString());
    return at.isValid() ? QVariant(at) : value;
}

} // namespace

GridExportTable::GridExportTable(const DataGrid& grid, QString caption) : grid_(grid), caption_(std::move(caption))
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
    const QVariant stored = model->data(model->index(row, gridColumn), Qt::EditRole);
    const GridColumn::Form form = formOf(gridColumn);
    return form == GridColumn::Form::Stored ? storedValue(stored) : ExportCellForm::value(form, stored);
}

std::unique_ptr<ExportSnapshot> GridExportTable::snapshot() const
{
    // The rows of an edited record differ from the stored ones while the edit lasts: then the
    // values are copied as the grid shows them.
    const auto* model = qobject_cast<const DataSetModel*>(grid_.dataModel());
    if (!model || model->dataSet().state() == DataSet::State::Edit)
        return ExportTable::snapshot();
    return snapshot(nullptr, model->dataSet().recordCount());
}

std::unique_ptr<ExportSnapshot> GridExportTable::snapshot(std::unique_ptr<ExportSnapshot::FurtherRows> further,
                                                          int rowCount) const
{
    const auto* model = qobject_cast<const DataSetModel*>(grid_.dataModel());
    if (!model)
        return ExportTable::snapshot();
    const GridColumnModel* columnModel = grid_.columnModel();
    QStringList titles;
    QList<int> sources;
    QList<GridColumn::Form> forms;
    QVariantList footer;
    for (int column = 0; column < columnCount(); ++column) {
        const int gridColumn = columns_[column];
        titles.append(columnTitle(column));
        footer.append(footerValue(column));
        forms.append(formOf(gridColumn));
        if (columnModel->isRowNumberColumn(gridColumn))
            sources.append(ExportSnapshot::rowNumberColumn);
        else
            sources.append(columnModel->sourceColumn(gridColumn) < 0 ? ExportSnapshot::noColumn
                                                                     : columnModel->sourceColumn(gridColumn));
    }
    return std::make_unique<ExportSnapshot>(caption_, titles, model->dataSet().rows(), std::move(further), rowCount,
                                            sources, footer, true, forms);
}

GridColumn::Form GridExportTable::formOf(int gridColumn) const
{
    const QList<GridColumn>& layout = grid_.columnModel()->columns();
    return gridColumn >= 0 && gridColumn < layout.size() ? layout.at(gridColumn).form : GridColumn::Form::Stored;
}

QVariant GridExportTable::footerValue(int column) const
{
    const int gridColumn = columns_.value(column, -1);
    if (gridColumn >= 0 && gridColumn == grid_.footer()->countColumn())
        return rowCount();
    return {};
}

} // namespace tevrok
