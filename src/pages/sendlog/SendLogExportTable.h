#pragma once

#include "data/Connection.h"
#include "data/SqlDialect.h"
#include "export/GridExportTable.h"

namespace tevrok {

// The send-log grid as an export table while its list holds only the pages the grid has shown:
// every row of the list, rowCount of them, the held rows first and the rest read a page at a
// time on the export's own thread, through a connection of its own made there and closed there
// once the file is written (or the writing ends otherwise).
class SendLogExportTable : public GridExportTable {
public:
    // from: where the rows after the held ones begin, in the list of filter.
    SendLogExportTable(const DataGrid& grid, QString caption, int rowCount, Connection::Target target,
                       SqlDialect::SendLogFilter filter, SqlDialect::SendLogPosition from);

    int rowCount() const override { return rowCount_; }
    std::unique_ptr<ExportSnapshot> snapshot() const override;

private:
    class FurtherPages;

    int held_;
    int rowCount_;
    Connection::Target target_;
    SqlDialect::SendLogFilter filter_;
    SqlDialect::SendLogPosition from_;
};

} // namespace tevrok
