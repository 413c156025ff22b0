#include "data/DataSet.h"

#include "data/Connection.h"
#include "data/SqlDialect.h"
#include "data/SqliteRows.h"
#include "data/TableDefinitions.h"
#include "platform/FreedMemory.h"
#include "qtcompat/SqlFieldType.h"
#include "qtcompat/ValueType.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {

// The server's own words where it gave some, otherwise the driver's.
QString messageOf(const QSqlError& error)
{
    QString database = error.databaseText().trimmed();
    if (!database.isEmpty())
        return database;
    return error.text().trimmed();
}

const QString rowNotFound =
    QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");

struct RowLocation {
    QList<SqlDialect::RowCondition> conditions;
    QVariantList values;
};

// Every stored value of the row's table columns, NULL compared with IS NULL; each column with
// its type where the table is one of the program's own.
RowLocation locate(const QString& table, const QStringList& tableColumns, const QVariantList& stored)
{
    const TableDefinition* definition = TableDefinitions::find(table);
    RowLocation location;
    for (int i = 0; i < tableColumns.size(); ++i) {
        if (tableColumns[i].isEmpty())
            continue;
        const QVariant& value = stored[i];
        const bool null = !value.isValid() || value.isNull();
        std::optional<TableDefinition::Type> type;
        if (const TableDefinition::Column* column = definition ? definition->column(tableColumns[i]) : nullptr)
            type = column->type;
        location.conditions.append({tableColumns[i], null, type});
        if (!null)
            location.values.append(value);
    }
    return location;
}

bool isNumeric(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

DataSet::DataSet(Connection& connection, QObject* parent) : QObject(parent), connection_(connection) {}

DataSet::DataSet(Connection& connection, const SqlDialect& dialect, QObject* parent)
    : QObject(parent), connection_(connection), dialect_(&dialect)
{
}

DataSet::~DataSet() = default;

const SqlDialect& DataSet::dialect() const
{
    return dialect_ ? *dialect_ : SqlDialect::forProvider(connection_.target().provider);
}

QString DataSet::label() const
{
    return objectName().isEmpty() ? QStringLiteral("DataSet") : objectName();
}

void DataSet::fail(const QString& message) const
{
    throw std::runtime_error(message.toStdString());
}

void DataSet::requireOpen() const
{
    if (!isOpen())
        fail(label() + QStringLiteral(": Cannot perform this operation on a closed dataset"));
}

int DataSet::requireField(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        fail(QStringLiteral("%1: Field '%2' not found").arg(label(), name));
    return index;
}

void DataSet::close()
{
    fetchMore_ = nullptr;
    if (!isOpen())
        return;
    emit aboutToReset();
    state_ = State::Inactive;
    fieldNames_.clear();
    fieldTypes_.clear();
    fieldByName_.clear();
    rows_.clear();
    editBuffer_.clear();
    modified_.clear();
    current_ = -1;
    bof_ = true;
    eof_ = true;
    tableColumnsKnown_ = false;
    emit reset();
    emit currentRowChanged(current_);
}

void DataSet::setSql(const QString& sql)
{
    close();
    sql_ = sql;
    positional_.clear();
    named_.clear();
}

void DataSet::setStatement(const BoundStatement& statement)
{
    setSql(statement.sql);
    positional_ = statement.values;
}

void DataSet::addBindValue(const QVariant& value)
{
    positional_.append(value);
}

void DataSet::bindValue(int position, const QVariant& value)
{
    if (position < 0)
        fail(QStringLiteral("%1: parameter position %2 is negative").arg(label()).arg(position));
    while (positional_.size() <= position)
        positional_.append(QVariant());
    positional_[position] = value;
}

void DataSet::bindValue(const QString& placeholder, const QVariant& value)
{
    for (auto& parameter : named_) {
        if (parameter.first == placeholder) {
            parameter.second = value;
            return;
        }
    }
    named_.append({placeholder, value});
}

void DataSet::open()
{
    close();
    std::optional<SqliteRows::Result> result;
    // SQLite's rows are read without Qt's driver in between (see SqliteRows) where that can be
    // done; the driver runs whatever it cannot take.
    if (named_.isEmpty() && positional_.isEmpty())
        result = SqliteRows::read(connection_.database(), sql_);
    if (!result)
        result = readThroughDriver();
    if (!result->select)
        fail(label() + QStringLiteral(": CommandText does not return a result set"));
    const bool large = result->rows.size() >= largeResultRows;
    takeResult(std::move(result->names), std::move(result->types), std::move(result->rows));
    // The database's room for sorting a large result and the rows it replaced are free again,
    // but the allocator would keep them.
    if (large)
        platform::releaseFreedMemory();
}

void DataSet::openWith(const QStringList& names, const QList<int>& types, const RowStore& rows)
{
    close();
    takeResult(names, types, rows);
}

void DataSet::takeResult(QStringList names, QList<int> types, RowStore rows)
{
    emit aboutToReset();
    fieldNames_ = std::move(names);
    fieldTypes_ = std::move(types);
    for (int i = 0; i < fieldNames_.size(); ++i) {
        // A repeated name finds its first field, as by-name access always has.
        const QString key = fieldNames_[i].toLower();
        if (!fieldByName_.contains(key))
            fieldByName_.insert(key, i);
    }
    rows_ = std::move(rows);
    state_ = State::Browse;
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    tableColumnsKnown_ = false;
    emit reset();
    emit currentRowChanged(current_);
}

void DataSet::appendRows(const RowStore& rows)
{
    requireOpen();
    if (rows.isEmpty())
        return;
    const int first = recordCount();
    emit aboutToAppendRows(first, first + rows.size() - 1);
    rows_.appendRows(rows);
    // A move past the old last row found none; now there is one.
    eof_ = false;
    emit rowsAppended();
    if (current_ < 0) {
        current_ = 0;
        bof_ = true;
        emit currentRowChanged(current_);
    }
}

void DataSet::setRowFetcher(std::function<void()> fetchMore)
{
    fetchMore_ = std::move(fetchMore);
}

void DataSet::fetchMoreRows()
{
    if (fetchMore_)
        fetchMore_();
}

SqliteRows::Result DataSet::readThroughDriver()
{
    QSqlQuery query = executed(sql_, positional_, named_);
    SqliteRows::Result result;
    result.select = query.isSelect();
    if (!result.select)
        return result;
    const QSqlRecord record = query.record();
    const int columns = record.count();
    RowStore& rows = result.rows;
    while (query.next()) {
        rows.startRow();
        for (int i = 0; i < columns; ++i)
            rows.appendCell(query.value(i));
        rows.endRow();
    }
    rows.squeeze();
    if (query.lastError().isValid())
        fail(messageOf(query.lastError()));
    query.finish();
    for (int i = 0; i < columns; ++i) {
        result.names.append(record.fieldName(i));
        result.types.append(typeOf(record.field(i)));
    }
    return result;
}

QSqlQuery DataSet::executed(const QString& sql, const QVariantList& positional, const NamedValues& named)
{
    QSqlQuery query(connection_.database());
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(highPrecision_ ? QSql::HighPrecision : QSql::LowPrecisionDouble);
    if (!query.prepare(sql))
        fail(messageOf(query.lastError()));
    const SqlDialect& binding = dialect();
    for (int i = 0; i < positional.size(); ++i)
        query.bindValue(i, binding.parameterValue(positional[i]));
    for (const auto& parameter : named)
        query.bindValue(parameter.first, binding.parameterValue(parameter.second));
    if (!query.exec())
        fail(messageOf(query.lastError()));
    return query;
}

int DataSet::run(const QString& sql, const QVariantList& positional)
{
    return executed(sql, positional).numRowsAffected();
}

int DataSet::execute()
{
    close();
    return executed(sql_, positional_, named_).numRowsAffected();
}

void DataSet::checkBrowseMode()
{
    if (state_ == State::Edit)
        post();
}

void DataSet::moveCurrent(int rowIndex, bool bof, bool eof)
{
    // The state is complete before anybody hears of the move: a navigator that follows the
    // signal reads the new ends.
    const bool moved = rowIndex != current_;
    const bool endsMoved = bof != bof_ || eof != eof_;
    current_ = rowIndex;
    bof_ = bof;
    eof_ = eof;
    if (moved)
        emit currentRowChanged(current_);
    else if (endsMoved)
        emit endsChanged();
}

void DataSet::first()
{
    requireOpen();
    checkBrowseMode();
    moveCurrent(rows_.isEmpty() ? -1 : 0, true, rows_.isEmpty());
}

void DataSet::next()
{
    requireOpen();
    checkBrowseMode();
    // Moving forward from the end, or back from the start, does nothing; a move that finds no
    // row there sets the flag of that end and clears the other.
    if (eof_)
        return;
    if (current_ + 1 >= recordCount())
        moveCurrent(current_, false, true);
    else
        moveCurrent(current_ + 1, false, false);
}

void DataSet::prior()
{
    requireOpen();
    checkBrowseMode();
    if (bof_)
        return;
    if (current_ <= 0)
        moveCurrent(current_, true, false);
    else
        moveCurrent(current_ - 1, false, false);
}

void DataSet::last()
{
    requireOpen();
    checkBrowseMode();
    moveCurrent(recordCount() - 1, rows_.isEmpty(), true);
}

void DataSet::moveTo(int recNo)
{
    requireOpen();
    if (recNo < 1 || recNo > recordCount())
        fail(QStringLiteral("%1: record %2 does not exist (the data set has %3 records)")
                 .arg(label())
                 .arg(recNo)
                 .arg(recordCount()));
    checkBrowseMode();
    moveCurrent(recNo - 1, false, false);
}

bool DataSet::hasField(const QString& name) const
{
    return fieldIndex(name) >= 0;
}

int DataSet::fieldIndex(const QString& name) const
{
    return fieldByName_.value(name.toLower(), -1);
}

QVariant DataSet::valueAt(int rowIndex, int fieldIndex) const
{
    if (rowIndex < 0 || rowIndex >= recordCount() || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    if (state_ == State::Edit && rowIndex == current_)
        return editBuffer_[fieldIndex];
    return rows_.value(rowIndex, fieldIndex);
}

QVariant DataSet::value(const QString& name) const
{
    const int index = requireField(name);
    if (current_ < 0)
        return {};
    return valueAt(current_, index);
}

bool DataSet::isNull(const QString& name) const
{
    const QVariant v = value(name);
    return !v.isValid() || v.isNull();
}

QString DataSet::text(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.userType()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

int DataSet::integer(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull())
        return 0;
    return v.toInt();
}

bool DataSet::boolean(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull())
        return false;
    return v.toBool();
}

QDateTime DataSet::dateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.userType()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QString: {
        const QString stored = v.toString().trimmed();
        QDateTime result = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!result.isValid())
            result = QDateTime::fromString(stored, Qt::ISODateWithMs);
        if (!result.isValid()) {
            const QDate date = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
            if (date.isValid())
                result = date.startOfDay();
        }
        return result;
    }
    default:
        return v.toDateTime();
    }
}

void DataSet::setUpdateTable(const QString& table)
{
    updateTable_ = table;
    tableColumnsKnown_ = false;
}

const QStringList& DataSet::tableColumns()
{
    if (updateTable_.isEmpty())
        fail(label() + QStringLiteral(": no table is named for changing its rows"));
    if (tableColumnsKnown_)
        return tableColumns_;
    QSqlQuery query(connection_.database());
    if (!query.exec(QStringLiteral("select * from %1 where 1=0").arg(updateTable_)))
        fail(messageOf(query.lastError()));
    const QSqlRecord record = query.record();
    QHash<QString, QString> spelling;
    for (int i = 0; i < record.count(); ++i)
        spelling.insert(record.fieldName(i).toLower(), record.fieldName(i));
    tableColumns_.clear();
    QHash<QString, bool> taken;
    for (const QString& field : std::as_const(fieldNames_)) {
        const QString key = field.toLower();
        // A column fetched twice is compared once.
        if (spelling.contains(key) && !taken.contains(key)) {
            tableColumns_.append(spelling.value(key));
            taken.insert(key, true);
        } else {
            tableColumns_.append(QString());
        }
    }
    if (taken.isEmpty())
        fail(QStringLiteral("%1: the data set holds no column of table %2").arg(label(), updateTable_));
    tableColumnsKnown_ = true;
    return tableColumns_;
}

void DataSet::edit()
{
    requireOpen();
    if (rows_.isEmpty())
        fail(label() + QStringLiteral(": Cannot perform this operation on an empty dataset"));
    if (state_ == State::Edit)
        return;
    editBuffer_ = rows_.row(current_);
    modified_ = Vector<bool>(fieldCount(), false);
    state_ = State::Edit;
}

void DataSet::setValue(const QString& name, const QVariant& value)
{
    const int index = requireField(name);
    if (state_ != State::Edit)
        fail(label() + QStringLiteral(": Dataset not in edit or insert mode"));
    QVariant stored = value;
    const int type = fieldTypes_[index];
    if (value.userType() == QMetaType::QString && isNumeric(type)) {
        // The text of an edit box, as a numeric field takes it.
        const QString typed = value.toString().trimmed();
        if (typed.isEmpty()) {
            stored = nullOf(type);
        } else {
            bool ok = false;
            if (type == QMetaType::Double || type == QMetaType::Float) {
                stored = typed.toDouble(&ok);
                if (!ok)
                    fail(QStringLiteral("'%1' is not a valid floating point value").arg(value.toString()));
            } else if (type == QMetaType::Bool) {
                const QString lower = typed.toLower();
                ok = lower == u"true" || lower == u"false" || lower == u"1" || lower == u"0";
                if (!ok)
                    fail(QStringLiteral("'%1' is not a valid boolean value").arg(value.toString()));
                stored = lower == u"true" || lower == u"1";
            } else {
                const qlonglong number = typed.toLongLong(&ok);
                if (!ok || (type == QMetaType::Int && (number < INT_MIN || number > INT_MAX)))
                    fail(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
                stored = type == QMetaType::Int ? QVariant(static_cast<int>(number)) : QVariant(number);
            }
        }
    }
    editBuffer_[index] = stored;
    modified_[index] = true;
    emit rowChanged(current_);
}

void DataSet::post()
{
    requireOpen();
    if (state_ != State::Edit)
        fail(label() + QStringLiteral(": Dataset not in edit or insert mode"));
    if (!modified_.contains(true)) {
        state_ = State::Browse;
        editBuffer_.clear();
        modified_.clear();
        return;
    }
    const QStringList& columns = tableColumns();
    QStringList setColumns;
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!modified_[i])
            continue;
        if (columns[i].isEmpty())
            fail(QStringLiteral("%1: Field '%2' is not a column of table %3")
                     .arg(label(), fieldNames_[i], updateTable_));
        setColumns.append(columns[i]);
        values.append(editBuffer_[i]);
    }
    const RowLocation location = locate(updateTable_, columns, rows_.row(current_));
    values.append(location.values);
    if (run(dialect().updateOneRow(updateTable_, setColumns, location.conditions), values) < 1)
        fail(rowNotFound);
    rows_.replaceRow(current_, editBuffer_);
    editBuffer_.clear();
    modified_.clear();
    state_ = State::Browse;
    emit rowChanged(current_);
}

void DataSet::cancel()
{
    if (state_ != State::Edit)
        return;
    state_ = State::Browse;
    editBuffer_.clear();
    modified_.clear();
    emit rowChanged(current_);
}

void DataSet::remove()
{
    requireOpen();
    if (rows_.isEmpty())
        fail(label() + QStringLiteral(": Cannot perform this operation on an empty dataset"));
    cancel();
    const QStringList& columns = tableColumns();
    const RowLocation location = locate(updateTable_, columns, rows_.row(current_));
    if (run(dialect().deleteOneRow(updateTable_, location.conditions), location.values) < 1)
        fail(rowNotFound);
    const int removed = current_;
    emit aboutToRemoveRow(removed);
    rows_.removeRow(removed);
    current_ = rows_.isEmpty() ? -1 : std::min(removed, recordCount() - 1);
    bof_ = rows_.isEmpty();
    eof_ = rows_.isEmpty();
    emit rowRemoved(removed);
    emit currentRowChanged(current_);
}

} // namespace tevrok
