#include "data/SqliteDialect.h"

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
        switch (value.typeId()) {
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

QString SqliteDialect::selectRecentSendLog() const
{
    return QStringLiteral("select * from qarvo_sendlog order by sendtime desc,xh desc limit 1000");
}

QString SqliteDialect::quotedName(const QString& name) const
{
    QString escaped = name;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + escaped + QStringLiteral("\"");
}

} // namespace tevrok
