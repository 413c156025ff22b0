#include "data/SqliteRows.h"

#include <QSqlDriver>

#include <cstring>
#include <memory>
#include <stdexcept>

#ifdef TEVROK_SQLITE_ROWS
#include <sqlite3.h>
#endif

namespace tevrok {

#ifdef TEVROK_SQLITE_ROWS

namespace {

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

[[noreturn]] void fail(sqlite3* db)
{
    throw std::runtime_error(QString::fromUtf8(sqlite3_errmsg(db)).trimmed().toStdString());
}

sqlite3* handleOf(const QSqlDatabase& database)
{
    if (database.driverName() != QLatin1String("QSQLITE") || !database.driver())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// A field's type (a QMetaType id) as Qt's driver gives it: from the declared type of a column, otherwise from
// the first row's value (none without a row).
int fieldType(sqlite3_stmt* statement, int column, bool haveRow)
{
    const char* declared = sqlite3_column_decltype(statement, column);
    if (declared && *declared) {
        const QString name = QString::fromUtf8(declared).toLower();
        if (name == u"integer" || name == u"int")
            return QMetaType::Int;
        if (name == u"double" || name == u"float" || name == u"real" || name.startsWith(u"numeric"))
            return QMetaType::Double;
        if (name == u"blob")
            return QMetaType::QByteArray;
        if (name == u"boolean" || name == u"bool")
            return QMetaType::Bool;
        return QMetaType::QString;
    }
    switch (haveRow ? sqlite3_column_type(statement, column) : SQLITE_NULL) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    case SQLITE_TEXT:
        return QMetaType::QString;
    default:
        return QMetaType::UnknownType;
    }
}

// For the time one statement runs, SQLite may hold this much more memory than it held when the
// statement began. Without a bound its working tables for a large result (a UNION's, an
// automatic index's) each keep pages up to a cache's full size, and the database's own pages
// beside them: several MiB alive while the rows pile up in the store. Beyond the room those caches
// reuse their pages and the working tables spill the rest to a temporary file, which the
// system's file cache serves back; the rows and their order are the same.
constexpr sqlite3_int64 workingRoom = sqlite3_int64(2) << 20;

// SQLite's soft heap limit, which is the process's, drawn in to the room while a statement runs
// and put back when it ends, however it ends. It never refuses memory, it only makes SQLite
// give back or reuse what it can; a tighter limit set elsewhere stays as it is.
class WorkingRoom {
public:
    WorkingRoom() : previous_(sqlite3_soft_heap_limit64(-1))
    {
        const sqlite3_int64 limit = sqlite3_memory_used() + workingRoom;
        if (previous_ <= 0 || limit < previous_)
            sqlite3_soft_heap_limit64(limit);
    }
    ~WorkingRoom() { sqlite3_soft_heap_limit64(previous_); }
    WorkingRoom(const WorkingRoom&) = delete;
    WorkingRoom& operator=(const WorkingRoom&) = delete;

private:
    sqlite3_int64 previous_;
};

bool onlySpace(const char* text)
{
    for (; text && *text; ++text)
        if (!QChar::isSpace(uchar(*text)))
            return false;
    return true;
}

} // namespace

bool SqliteRows::available()
{
    return true;
}

std::optional<SqliteRows::Result> SqliteRows::read(const QSqlDatabase& database, const QString& sql)
{
    sqlite3* db = handleOf(database);
    if (!db)
        return std::nullopt;
    const QByteArray text = sql.toUtf8();
    const WorkingRoom room;
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &prepared, &tail) != SQLITE_OK)
        fail(db);
    const Statement statement(prepared);
    // No statement, or more than one: Qt's driver says what it makes of them. It also writes
    // parameters in a form of its own, which shows in the names of the fields.
    if (!statement || !onlySpace(tail) || sqlite3_bind_parameter_count(prepared) != 0)
        return std::nullopt;

    Result result;
    const int columns = sqlite3_column_count(prepared);
    result.select = columns > 0;
    int step = sqlite3_step(prepared);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        fail(db);
    if (!result.select)
        return result;
    for (int i = 0; i < columns; ++i) {
        result.names.append(QString::fromUtf8(sqlite3_column_name(prepared, i)).remove(u'"'));
        result.types.append(fieldType(prepared, i, step == SQLITE_ROW));
    }
    const int nullType = QMetaType::QString;
    RowStore& rows = result.rows;
    for (; step == SQLITE_ROW; step = sqlite3_step(prepared)) {
        rows.startRow();
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(prepared, i)) {
            case SQLITE_INTEGER:
                rows.appendLongLong(sqlite3_column_int64(prepared, i));
                break;
            case SQLITE_FLOAT:
                rows.appendReal(sqlite3_column_double(prepared, i));
                break;
            case SQLITE_NULL:
                rows.appendNull(nullType);
                break;
            case SQLITE_BLOB: {
                const void* blob = sqlite3_column_blob(prepared, i);
                rows.appendCell(QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(prepared, i)));
                break;
            }
            default: {
                const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(prepared, i));
                rows.appendUtf8(utf8, sqlite3_column_bytes(prepared, i));
                break;
            }
            }
        }
        rows.endRow();
    }
    if (step != SQLITE_DONE)
        fail(db);
    rows.squeeze();
    return result;
}

#else

bool SqliteRows::available()
{
    return false;
}

std::optional<SqliteRows::Result> SqliteRows::read(const QSqlDatabase&, const QString&)
{
    return std::nullopt;
}

#endif

} // namespace tevrok
