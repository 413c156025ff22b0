#include "pages/register/CustomerSearch.h"

#include "data/DataSet.h"

namespace tevrok {

int CustomerSearch::find(const DataSet& list, const QString& text, int from)
{
    const int rows = list.isOpen() ? list.recordCount() : 0;
    const int ledger = rows > 0 ? list.fieldIndex(QStringLiteral("tzh")) : -1;
    const int name = rows > 0 ? list.fieldIndex(QStringLiteral("hm")) : -1;
    if (text.isEmpty() || (ledger < 0 && name < 0))
        return -1;
    const int start = from >= 0 && from < rows ? from : 0;
    for (int step = 0; step < rows; ++step) {
        const int row = (start + step) % rows;
        if ((ledger >= 0 && list.valueAt(row, ledger).toString().startsWith(text)) ||
            (name >= 0 && list.valueAt(row, name).toString().contains(text)))
            return row;
    }
    return -1;
}

} // namespace tevrok
