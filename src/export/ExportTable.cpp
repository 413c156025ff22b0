#include "export/ExportTable.h"

#include "data/DataSetModel.h"
#include "export/ExportSnapshot.h"

namespace tevrok {

QString ExportTable::text(const QVariant& value)
{
    return DataSetModel::displayText(value);
}

std::unique_ptr<ExportSnapshot> ExportTable::snapshot() const
{
    return std::make_unique<ExportSnapshot>(*this);
}

} // namespace tevrok
