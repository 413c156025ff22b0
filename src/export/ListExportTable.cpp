#include "export/ListExportTable.h"

#include <utility>

namespace tevrok {

ListExportTable::ListExportTable(QString caption, QStringList titles)
    : caption_(std::move(caption)), titles_(std::move(titles))
{
}

void ListExportTable::appendRow(QVariantList values)
{
    rows_.push_back(std::move(values));
}

QVariant ListExportTable::value(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return rows_[static_cast<std::size_t>(row)].value(column);
}

} // namespace tevrok
