#include "data/SqlServerDialect.h"

#include "platform/CodePage.h"

namespace tevrok {

namespace {
QString dateLimit(QDate date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QString columnDefinition(const TableDefinition::Column& column)
{
    using Type = TableDefinition::Type;
    using Default = TableDefinition::Default;
    QString text = QStringLiteral("[%1] ").arg(column.name);
    switch (column.type) {
    case Type::Varchar:
        text += QStringLiteral("[varchar] (%1) NULL").arg(column.width);
        break;
    case Type::Int:
        text += QStringLiteral("[int] NULL");
        break;
    case Type::Bit:
        text += QStringLiteral("[bit] NULL");
        break;
    case Type::DateTime:
        text += QStringLiteral("[datetime] NULL");
        break;
    case Type::Identity:
        text += QStringLiteral("[int] IDENTITY(1,1) NOT NULL");
        break;
    }
    switch (column.defaultValue) {
    case Default::None:
        break;
    case Default::Zero:
        text += QStringLiteral(" DEFAULT (0)");
        break;
    case Default::CurrentDateTime:
        text += QStringLiteral(" DEFAULT (getdate())");
        break;
    }
    return text;
}
} // namespace

QString SqlServerDialect::selectAutomaticCandidates(QDate firstDay, QDate lastDay) const
{
    const QString start = dateLimit(firstDay);
    const QString end = dateLimit(lastDay.addDays(1));
    return QStringLiteral("select  stationno,a.tzh,b.hm,b.dz,isnull(a.zs,0)zs,isnull(a.sl,0) sl,"
                          "isnull(a.cbrq,getdate()) cbrq from sf_yhsf a, qarvo_yhinfo b "
                          "where a.tzh=b.tzh and sf>0 and autobit=1 and a.cbrq>='") +
           start + QStringLiteral("' and a.cbrq<'") + end +
           QStringLiteral("' union  select  stationno,a.tzh,b.hm,b.dz,isnull(a.zs,0)zs,isnull(a.sl,0) sl,"
                          "isnull(a.cbrq,getdate()) cbrq from sf_yh a, qarvo_yhinfo b "
                          "where a.tzh=b.tzh and sf>0 and autobit=1 and a.cbrq>='") +
           start + QStringLiteral("' and a.cbrq<'") + end + QStringLiteral("'");
}

QString SqlServerDialect::updateOneRow(const QString& table, const QStringList& setColumns,
                                       const QList<RowCondition>& where) const
{
    QStringList assignments;
    for (const QString& column : setColumns)
        assignments << quotedName(column) + QStringLiteral("=?");
    return QStringLiteral("update top (1) %1 set %2 where %3")
        .arg(quotedName(table), assignments.join(QStringLiteral(", ")), conditions(where));
}

QString SqlServerDialect::deleteOneRow(const QString& table, const QList<RowCondition>& where) const
{
    return QStringLiteral("delete top (1) from %1 where %2").arg(quotedName(table), conditions(where));
}

QString SqlServerDialect::comparedValue(const RowCondition& condition) const
{
    if (condition.type == TableDefinition::Type::DateTime)
        return QStringLiteral("CAST(? AS datetime)");
    return SqlDialect::comparedValue(condition);
}

QString SqlServerDialect::createTable(const TableDefinition& table) const
{
    QStringList columns;
    for (const TableDefinition::Column& column : table.columns)
        columns << QStringLiteral("\t") + columnDefinition(column);
    return QStringLiteral("CREATE TABLE [dbo].[%1] (\n%2\n) ON [PRIMARY]")
        .arg(table.name, columns.join(QStringLiteral(",\n")));
}

QString SqlServerDialect::currentDateTime() const
{
    return QStringLiteral("getdate()");
}

BoundStatement SqlServerDialect::countTables(const QString& table) const
{
    return {QStringLiteral("select count(*) as n from INFORMATION_SCHEMA.TABLES where TABLE_NAME = ?"), {table}};
}

BoundStatement SqlServerDialect::countIndexes(const QString& table, const QString& index) const
{
    return {QStringLiteral("select count(*) as n from sys.indexes i join sys.tables t on t.object_id = i.object_id "
                           "where t.name = ? and i.name = ?"),
            {table, index}};
}

QString SqlServerDialect::createIndex(const TableDefinition& table, const TableDefinition::Index& index) const
{
    QStringList columns;
    for (const QString& name : index.columns)
        columns << quotedName(name);
    return QStringLiteral("CREATE INDEX %1 ON [dbo].%2 (%3)")
        .arg(quotedName(index.name), quotedName(table.name), columns.join(QStringLiteral(", ")));
}

QString SqlServerDialect::countRowsUpTo(const QString& table, int limit) const
{
    return QStringLiteral("select count(*) as n from (select top %2 1 as one from %1) as counted")
        .arg(quotedName(table))
        .arg(limit);
}

QString SqlServerDialect::selectRecentSendLog() const
{
    return QStringLiteral("select top 1000 * from qarvo_sendlog order by sendtime desc,xh desc");
}

QString SqlServerDialect::firstRows(const QString& what, const QString& rest, const QString& order, int limit) const
{
    return QStringLiteral("select top %1 %2 from %3%4")
        .arg(limit)
        .arg(what, rest, order.isEmpty() ? QString() : QStringLiteral(" order by ") + order);
}

QString SqlServerDialect::rowAt(const QString& what, const QString& rest, const QString& order,
                                const QString& reversedOrder, int offset) const
{
    return QStringLiteral("select top 1 * from (select top %1 %2 from %3 order by %4) as counted order by %5")
        .arg(offset)
        .arg(what, rest, order, reversedOrder);
}

QString SqlServerDialect::quotedName(const QString& name) const
{
    QString escaped = name;
    escaped.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return QStringLiteral("[") + escaped + QStringLiteral("]");
}

QString SqlServerDialect::fitToWidth(const QString& text, int width) const
{
    // Whole characters only, each counted with its own width in the code page (the program's
    // code pages are stateless).
    std::size_t used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        used += platform::CodePage::fromUtf8(text.mid(i, step).toStdString()).size();
        if (used > static_cast<std::size_t>(width))
            break;
        i += step;
    }
    return text.left(i);
}

} // namespace tevrok
