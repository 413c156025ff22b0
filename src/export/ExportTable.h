#pragma once

#include "qtcompat/ByteView.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <memory>

namespace tevrok {

class ExportSnapshot;

// One cell taken apart as the workbook writer needs it: its kind and its text, number or date.
// A writer keeps one and hands it to every read, so that the text's room is used again.
struct ExportCell {
    enum class Kind {
        Empty,    // NULL or invalid
        Text,     // text
        Number,   // number
        Bool,     // truth
        DateTime, // date and time
        Date,     // date
        Other,    // value: anything else
    };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    bool truth = false;
    QDate date;
    QTime time;
    QVariant value;
};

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
    // A cell as the grid shows it: text(value(row, column)), or the same text found more cheaply.
    virtual QString cellText(int row, int column) const { return text(value(row, column)); }
    // Appends cellText(row, column) to out; a table may do it without a string of its own.
    virtual void appendCellText(int row, int column, QString& out) const { out += cellText(row, column); }
    // The row's cellText()s in UTF-8, a lone surrogate as the replacement character: for each
    // column c, fields[c] views the text made in scratch[c], or the table's own bytes where it
    // keeps the text so. Valid until the next call.
    virtual void rowUtf8(int row, ByteView* fields, QByteArray* scratch) const;
    // value(row, column) taken apart into cell; a table may do it without a QVariant. A
    // date-time's date and time are those QDateTime::date() and time() give.
    virtual void readCell(int row, int column, ExportCell& cell) const;
    // The footer row under the data rows, such as the row count under one column.
    virtual QVariant footerValue(int column) const = 0;

    // The table as it is now, for another thread to write from; by default a copy of every value.
    virtual std::unique_ptr<ExportSnapshot> snapshot() const;

    // A value as the grid shows it: NULL empty, date-times "yyyy-MM-dd HH:mm:ss", bits
    // "True"/"False", numbers in plain decimal.
    static QString text(const QVariant& value);
    // A value taken apart as readCell() does it.
    static void takeApart(const QVariant& value, ExportCell& cell);
    static bool isEmpty(const QVariant& value) { return !value.isValid() || value.isNull(); }
};

} // namespace tevrok
