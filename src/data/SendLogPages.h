#pragma once

#include "data/RowStore.h"
#include "data/SqlDialect.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevrok {

class DataSet;

// The send-log list read in pieces on the calling thread, each piece a short statement that the
// send log's indexes answer: a page of rows from a position on, or the number of rows counted a
// step at a time. The list's order is the one the dialect's statements give (SendLogPosition);
// the rows without a send time follow those with one unless a date range leaves them out.
class SendLogPages {
public:
    struct Page {
        QStringList names;
        QList<int> types; // QMetaType ids
        RowStore rows;
        // Where the page after this one begins; none when the list has no further rows.
        std::optional<SqlDialect::SendLogPosition> next;
    };

    // Rows counted with each step of a count.
    static constexpr int countStep = 100000;

    // Stops the reading between two statements when it says so.
    using Cancelled = std::function<bool()>;

    // At most limit rows from the position on, read with query.
    static Page read(DataSet& query, const SqlDialect& sql, const SqlDialect::SendLogFilter& filter,
                     const SqlDialect::SendLogPosition& from, int limit, const Cancelled& cancelled = {});
    // The list's number of rows, but no more than cap when there is one; nothing when cancelled.
    static std::optional<int> count(DataSet& query, const SqlDialect& sql, const SqlDialect::SendLogFilter& filter,
                                    std::optional<int> cap, const Cancelled& cancelled = {});
    // The position after row (0-based) of a list's rows, in the part of the list it lies in.
    static SqlDialect::SendLogPosition after(const DataSet& rows, int row);
};

} // namespace tevrok
