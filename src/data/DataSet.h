#pragma once

#include "qtcompat/Vector.h"

#include "data/BoundStatement.h"
#include "data/RowStore.h"
#include "data/SqliteRows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <vector>

namespace tevrok {

class Connection;
class SqlDialect;

// A client-side data set on the program's connection: a statement, its parameters and, once
// opened, the whole result in memory with a current row. Records are numbered from 1 (RecNo);
// fields are found by name ignoring case. The current row can be edited and posted, or
// removed, in the table named by setUpdateTable(): the tables have no key, so the row is
// located by all of its stored values, and exactly one table row changes even when several
// are identical. Every failure throws std::runtime_error with the driver's own message.
//
// Signals carry 0-based row indexes, for a model to follow.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit };

    // The dialect follows the connection's provider at each statement.
    explicit DataSet(Connection& connection, QObject* parent = nullptr);
    DataSet(Connection& connection, const SqlDialect& dialect, QObject* parent = nullptr);
    ~DataSet() override;

    // Cancels an edit and drops the rows and fields. Closing a closed data set does nothing.
    void close();
    // Replaces the statement and forgets its parameters; an open data set is closed first.
    void setSql(const QString& sql);
    QString sql() const { return sql_; }
    // setSql() with the statement's positional parameters.
    void setStatement(const BoundStatement& statement);

    // Decimal numbers (decimal, numeric, float, real) in the server's own text, "7.50" as it
    // stands, instead of as doubles, from the next open() on: through ODBC (SQL Server) the
    // driver's text of the value; SQLite keeps a real as a binary double, which arrives as one
    // either way and shows its shortest text ("7.5"). Off by default.
    void setHighPrecision(bool high) { highPrecision_ = high; }
    bool highPrecision() const { return highPrecision_; }

    // Parameters, as "?" by position (from 0) or as ":name"; one kind per statement.
    void addBindValue(const QVariant& value);
    void bindValue(int position, const QVariant& value);
    void bindValue(const QString& placeholder, const QVariant& value);

    // Runs the statement and keeps its whole result; the current row is the first. A statement
    // that returns no result set throws after it has run, and the data set stays closed. After a
    // result of largeResultRows or more the memory its reading needed goes back to the system.
    void open();
    static constexpr int largeResultRows = 10000;
    // Closes the data set and runs a statement without a result; returns the rows-affected
    // count (-1 when the driver cannot tell).
    int execute();

    // Opens the data set on rows read elsewhere (the first page of a list read on another
    // thread) as open() leaves it: these fields, the first row current.
    void openWith(const QStringList& names, const QList<int>& types, const RowStore& rows);
    // Appends rows of the same fields after the last one (the list's next page); the current
    // row stays. On a closed data set it throws.
    void appendRows(const RowStore& rows);
    // Whether rows beyond the last one may follow, fetched by fetchMoreRows(): a model asks as
    // its view scrolls to the end. Opening and closing the data set end it; without a fetcher
    // every row is in.
    void setRowFetcher(std::function<void()> fetchMore);
    bool hasMoreRows() const { return static_cast<bool>(fetchMore_); }
    void fetchMoreRows();

    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    // The connection the statements run on (for a transaction around several of them).
    Connection& connection() const { return connection_; }

    // 0 while closed.
    int recordCount() const { return rows_.size(); }
    bool isEmpty() const { return rows_.isEmpty(); }
    // 1-based number of the current row; 0 when there is none.
    int recNo() const { return current_ + 1; }
    // 0-based index of the current row; -1 when there is none.
    int currentRowIndex() const { return current_; }

    // Moving away from an edited row posts it first. On a closed data set they throw.
    void first();
    void next();
    void prior();
    void last();
    // Makes record recNo (1..recordCount) current; any other number throws.
    void moveTo(int recNo);
    // Set by next() on the last row and by last(), cleared by any move back; true for an empty
    // or closed data set.
    bool eof() const { return eof_; }
    // Set by opening, by first() and by prior() on the first row, cleared by any move forward;
    // true for an empty or closed data set.
    bool bof() const { return bof_; }

    QStringList fieldNames() const { return fieldNames_; }
    // QMetaType ids.
    QList<int> fieldTypes() const { return fieldTypes_; }
    int fieldCount() const { return static_cast<int>(fieldNames_.size()); }
    bool hasField(const QString& name) const;
    // 0-based position of a field, or -1.
    int fieldIndex(const QString& name) const;

    // Fields of the current row (the edit buffer while editing). An unknown field throws; on an
    // empty data set every field is NULL.
    QVariant value(const QString& name) const;
    bool isNull(const QString& name) const;
    // NULL gives "".
    QString text(const QString& name) const;
    // NULL gives 0.
    int integer(const QString& name) const;
    // NULL gives false.
    bool boolean(const QString& name) const;
    // NULL gives an invalid date-time; texts in the stored form are read as local date-times.
    QDateTime dateTime(const QString& name) const;

    // A cell by 0-based row and field, as the model shows it (the edit buffer for an edited row).
    QVariant valueAt(int rowIndex, int fieldIndex) const;
    // The stored rows, without an edit in progress; a copy shares them until either changes.
    const RowStore& rows() const { return rows_; }

    // The table that edits and removals change.
    void setUpdateTable(const QString& table);
    QString updateTable() const { return updateTable_; }

    // Puts the current row into the edit state; an empty data set throws.
    void edit();
    // Changes a field of the edited row. A text for a numeric field is converted, "" to NULL;
    // a text that is not a number throws.
    void setValue(const QString& name, const QVariant& value);
    // Writes the changed fields to the one table row holding the row's stored values; a row
    // that can no longer be found throws and the edit stays. Without changes it only ends the edit.
    void post();
    void cancel();
    // Deletes the current row's table row and drops it; the next row becomes current, or the
    // new last one.
    void remove();

signals:
    void aboutToReset();
    // After opening or closing: the rows and the fields are new.
    void reset();
    // A row shows other values (edited, posted or cancelled).
    void rowChanged(int rowIndex);
    void aboutToRemoveRow(int rowIndex);
    void rowRemoved(int rowIndex);
    // appendRows(): the rows first..last (0-based, both included) are about to come, and came.
    void aboutToAppendRows(int first, int last);
    void rowsAppended();
    // -1 when there is no current row. bof() and eof() already tell the new position.
    void currentRowChanged(int rowIndex);
    // A move changed bof() or eof() and kept the current row (next() on the last row, say).
    void endsChanged();

private:
    const SqlDialect& dialect() const;
    QString label() const;
    [[noreturn]] void fail(const QString& message) const;
    void requireOpen() const;
    int requireField(const QString& name) const;
    using NamedValues = QList<QPair<QString, QVariant>>;
    // The statement run with these parameters, or the driver's error thrown.
    QSqlQuery executed(const QString& sql, const QVariantList& positional, const NamedValues& named = {});
    // The statement run by Qt's driver and its whole result.
    SqliteRows::Result readThroughDriver();
    // Opens the data set on this result.
    void takeResult(QStringList names, QList<int> types, RowStore rows);
    // Runs a statement and returns the rows-affected count.
    int run(const QString& sql, const QVariantList& positional);
    void checkBrowseMode();
    // Makes the row current with these ends, then signals what changed.
    void moveCurrent(int rowIndex, bool bof, bool eof);
    // For each field, the update table's spelling of its column, or "" when the table has none.
    const QStringList& tableColumns();

    Connection& connection_;
    const SqlDialect* dialect_ = nullptr;
    QString sql_;
    QVariantList positional_;
    NamedValues named_;

    State state_ = State::Inactive;
    QStringList fieldNames_;
    QList<int> fieldTypes_; // QMetaType ids
    QHash<QString, int> fieldByName_;
    RowStore rows_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;

    QVariantList editBuffer_;
    Vector<bool> modified_;

    bool highPrecision_ = false;

    QString updateTable_;
    QStringList tableColumns_;
    bool tableColumnsKnown_ = false;

    std::function<void()> fetchMore_;
};

} // namespace tevrok
