#pragma once

#include "export/ExportSnapshot.h"
#include "export/ExportTable.h"
#include "widgets/GridColumn.h"

#include <QList>

namespace tevrok {

class DataGrid;

// A data grid as an export table: its visible columns in their order with their titles, every
// row of the grid's data set with the stored (typed) values, and the footer's row count. The
// grid's hidden columns are left out. A column's form changes what is written: a flag as the
// grid shows it (是, 否), a number kept as text as the number. Values are read from the grid's model as they are asked
// for; nothing is copied. Its snapshot shares the data set's stored rows.
class GridExportTable : public ExportTable {
public:
    GridExportTable(const DataGrid& grid, QString caption);

    QString caption() const override { return caption_; }
    int columnCount() const override { return static_cast<int>(columns_.size()); }
    QString columnTitle(int column) const override;
    int rowCount() const override;
    QVariant value(int row, int column) const override;
    QVariant footerValue(int column) const override;
    std::unique_ptr<ExportSnapshot> snapshot() const override;
    // The same, sharing the rows the data set holds, with rowCount rows in all: the rest read from
    // further as the writer comes to them (a list that holds only the pages it has shown).
    std::unique_ptr<ExportSnapshot> snapshot(std::unique_ptr<ExportSnapshot::FurtherRows> further, int rowCount) const;

private:
    GridColumn::Form formOf(int gridColumn) const;

    const DataGrid& grid_;
    QString caption_;
    // The grid's column behind each exported column.
    QList<int> columns_;
};

} // namespace tevrok
