#include "data/SendLogPages.h"

#include "data/DataSet.h"

#include <algorithm>

namespace tevrok {

SendLogPages::Page SendLogPages::read(DataSet& query, const SqlDialect& sql, const SqlDialect::SendLogFilter& filter,
                                      const SqlDialect::SendLogPosition& from, int limit, const Cancelled& cancelled)
{
    Page page;
    bool named = false;
    std::optional<SqlDialect::SendLogPosition> at = from;
    while (at && page.rows.size() < limit && !(cancelled && cancelled())) {
        const int wanted = limit - page.rows.size();
        query.setStatement(sql.selectSendLogPage(filter, *at, wanted));
        query.open();
        if (!named) {
            page.names = query.fieldNames();
            page.types = query.fieldTypes();
            named = true;
        }
        const int got = query.recordCount();
        if (page.rows.isEmpty())
            page.rows = query.rows();
        else
            page.rows.appendRows(query.rows());
        if (got == wanted)
            at = after(query, got - 1);
        else if (!at->undated && !filter.byDate)
            at = SqlDialect::SendLogPosition{true, true, {}, 0};
        else
            at.reset();
        query.close();
    }
    page.next = at;
    return page;
}

std::optional<int> SendLogPages::count(DataSet& query, const SqlDialect& sql, const SqlDialect::SendLogFilter& filter,
                                       std::optional<int> cap, const Cancelled& cancelled)
{
    int total = 0;
    for (const bool undated : {false, true}) {
        if (undated && filter.byDate)
            break;
        SqlDialect::SendLogPosition from{undated, true, {}, 0};
        while (true) {
            if (cancelled && cancelled())
                return std::nullopt;
            const int wanted = cap ? std::min(countStep, *cap - total) : countStep;
            if (wanted <= 0)
                return total;
            // The wanted-th row from the position on: the step's last row, and where the next
            // step begins; without it the rest of the part is fewer and counted outright.
            query.setStatement(sql.selectSendLogRowAt(filter, from, wanted));
            query.open();
            if (!query.isEmpty()) {
                total += wanted;
                from = after(query, 0);
                query.close();
                continue;
            }
            query.setStatement(sql.countSendLogRows(filter, from, wanted));
            query.open();
            total += query.integer(QStringLiteral("n"));
            query.close();
            break;
        }
    }
    return total;
}

SqlDialect::SendLogPosition SendLogPages::after(const DataSet& rows, int row)
{
    const QVariant sendTime = rows.valueAt(row, rows.fieldIndex(QStringLiteral("sendtime")));
    const bool undated = !sendTime.isValid() || sendTime.isNull();
    return {undated, false, undated ? QVariant() : sendTime,
            rows.valueAt(row, rows.fieldIndex(QStringLiteral("xh"))).toLongLong()};
}

} // namespace tevrok
