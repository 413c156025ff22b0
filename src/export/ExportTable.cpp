#include "export/ExportTable.h"

#include "data/DataSetModel.h"

namespace tevrok {

QString ExportTable::text(const QVariant& value)
{
    return DataSetModel::displayText(value);
}

} // namespace tevrok
