#include "data/SqliteDialect.h"

#include <algorithm>

namespace tevrok {

namespace {
QString dateLimit(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString columnDefinition(const TableDefinition::Column& column)
{
    using Type = TableDefinition::Type;
    using Default = TableDefinition::Default;
    QString text = column.name;
    switch (column.type) {
    case Type::Varchar:
        text += QStringLiteral(" VARCHAR(%2) CHECK(length(%1) <= %2)").arg(column.name).arg(column.width);
        break;
    case Type::Int:
    case Type::Bit:
        text += QStringLiteral(" INTEGER");
        break;
    case Type::DateTime:
        text += QStringLiteral(" DATETIME");
        break;
    case Type::Identity:
        // Numbered from 1 like the server's IDENTITY(1,1); never reuses a number.
        text += QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    }
    switch (column.defaultValue) {
    case Default::None:
        break;
    case Default::Zero:
        text += QStringLiteral(" DEFAULT 0");
        break;
    case Default::CurrentDateTime:
        text += QStringLiteral(" DEFAULT (datetime('now','localtime'))");
        break;
    }
    return text;
}
} // namespace

QString SqliteDialect::selectAutomaticCandidates(QDate firstDay, QDate lastDay) const
{
    const QString start = dateLimit(firstDay);
    const QString end = dateLimit(lastDay.addDays(1));
    const QString half = QStringLiteral("select stationno,a.tzh,b.hm,b.dz,ifnull(a.zs,0) zs,ifnull(a.sl,0) sl,"
                                        "ifnull(a.cbrq,datetime('now','localtime')) cbrq from %1 a, qarvo_yhinfo b "
                                        "where a.tzh=b.tzh and sf>0 and autobit=1 and a.cbrq>='%2' and a.cbrq<'%3'");
    return half.arg(QStringLiteral("sf_yhsf"), start, end) + QStringLiteral(" union ") +
           half.arg(QStringLiteral("sf_yh"), start, end);
}

QString SqliteDialect::updateOneRow(const QString& table, const QStringList& setColumns,
                                    const QList<RowCondition>& where) const
{
    QStringList assignments;
    for (const QString& column : setColumns)
        assignments << quotedName(column) + QStringLiteral("=?");
    return QStringLiteral("update %1 set %2 where rowid = (select rowid from %1 where %3 limit 1)")
        .arg(quotedName(table), assignments.join(QStringLiteral(", ")), conditions(where));
}

QString SqliteDialect::deleteOneRow(const QString& table, const QList<RowCondition>& where) const
{
    return QStringLiteral("delete from %1 where rowid = (select rowid from %1 where %2 limit 1)")
        .arg(quotedName(table), conditions(where));
}

QVariant SqliteDialect::parameterValue(const QVariant& value) const
{
    if (value.isValid() && !value.isNull()) {
        switch (value.userType()) {
        case QMetaType::QDateTime: {
            const QDateTime dateTime = value.toDateTime();
            if (!dateTime.isValid())
                return SqlDialect::parameterValue(QVariant());
            return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        case QMetaType::QDate:
            return dateLimit(value.toDate());
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        default:
            break;
        }
    }
    return SqlDialect::parameterValue(value);
}

QString SqliteDialect::createTable(const TableDefinition& table) const
{
    QStringList columns;
    for (const TableDefinition::Column& column : table.columns)
        columns << QStringLiteral("\t") + columnDefinition(column);
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(table.name, columns.join(QStringLiteral(",\n")));
}

QString SqliteDialect::currentDateTime() const
{
    return QStringLiteral("datetime('now','localtime')");
}

BoundStatement SqliteDialect::countTables(const QString& table) const
{
    return {QStringLiteral("select count(*) as n from sqlite_master where type = 'table' and lower(name) = lower(?)"),
            {table}};
}

BoundStatement SqliteDialect::countIndexes(const QString& table, const QString& index) const
{
    return {QStringLiteral("select count(*) as n from sqlite_master where type = 'index' and lower(tbl_name) = "
                           "lower(?) and lower(name) = lower(?)"),
            {table, index}};
}

QString SqliteDialect::createIndex(const TableDefinition& table, const TableDefinition::Index& index) const
{
    // Every SQLite index ends with the row's rowid, which the identity column is: named again it
    // would be stored twice.
    QStringList columns;
    for (const QString& name : index.columns) {
        const bool identity = std::any_of(table.columns.begin(), table.columns.end(), [&](const auto& column) {
            return column.name == name && column.type == TableDefinition::Type::Identity;
        });
        if (!identity)
            columns << quotedName(name);
    }
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quotedName(index.name), quotedName(table.name), columns.join(QStringLiteral(", ")));
}

QString SqliteDialect::countRowsUpTo(const QString& table, int limit) const
{
    return QStringLiteral("select count(*) as n from (select 1 from %1 limit %2)").arg(quotedName(table)).arg(limit);
}

QString SqliteDialect::selectRecentSendLog() const
{
    return QStringLiteral("select * from qarvo_sendlog order by sendtime desc,xh desc limit 1000");
}

QString SqliteDialect::firstRows(const QString& what, const QString& rest, const QString& order, int limit) const
{
    return QStringLiteral("select %1 from %2%3 limit %4")
        .arg(what, rest, order.isEmpty() ? QString() : QStringLiteral(" order by ") + order)
        .arg(limit);
}

QString SqliteDialect::rowAt(const QString& what, const QString& rest, const QString& order, const QString&,
                             int offset) const
{
    return QStringLiteral("select %1 from %2 order by %3 limit 1 offset %4").arg(what, rest, order).arg(offset - 1);
}

QString SqliteDialect::quotedName(const QString& name) const
{
    QString escaped = name;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + escaped + QStringLiteral("\"");
}

} // namespace tevrok
