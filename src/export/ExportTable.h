#pragma once

#include <QString>
#include <QVariant>

namespace tevrok {

// What an export writer reads: the columns to write with their titles, the rows of typed
// values, and the footer row. Values are QString, a number (int, qlonglong, double), QDateTime
// or QDate, bool, or null for an empty cell.
class ExportTable {
public:
    virtual ~ExportTable() = default;

    // Names the table; a writer may put it in the document's title.
    virtual QString caption() const = 0;
    virtual int columnCount() const = 0;
    virtual QString columnTitle(int column) const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
    // The footer row under the data rows, such as the row count under one column.
    virtual QVariant footerValue(int column) const = 0;

    // A value as the grid shows it: NULL empty, date-times "yyyy-MM-dd HH:mm:ss", bits
    // "True"/"False", numbers in plain decimal.
    static QString text(const QVariant& value);
    static bool isEmpty(const QVariant& value) { return !value.isValid() || value.isNull(); }
};

} // namespace tevrok
