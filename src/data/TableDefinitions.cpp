#include "data/TableDefinitions.h"

#include "data/SendLogRow.h"

namespace tevrok {

namespace {
using Type = TableDefinition::Type;
using Default = TableDefinition::Default;

TableDefinition::Column varchar(const char* name, int width)
{
    return {QString::fromLatin1(name), Type::Varchar, width, Default::None};
}

TableDefinition::Column column(const char* name, Type type, Default defaultValue = Default::None)
{
    return {QString::fromLatin1(name), type, 0, defaultValue};
}

// The send-log list's order: send time, then the running number among the sends of one second;
// over all sends, and by platform number.
QList<TableDefinition::Index> sendLogIndexes()
{
    const QString stationNo = QLatin1String(SendLogRow::stationNoField);
    const QString sendTime = QLatin1String(SendLogRow::sendTimeField);
    const QString number = QLatin1String(SendLogRow::numberField);
    return {{QStringLiteral("tevrok_sendlog_sendtime"), {sendTime, number}},
            {QStringLiteral("tevrok_sendlog_station_sendtime"), {stationNo, sendTime, number}}};
}
} // namespace

const TableDefinition& TableDefinitions::settings()
{
    static const TableDefinition table{QStringLiteral("qarvo_"),
                                       {varchar("web", 500), varchar("apikey", 50), varchar("gsid", 10)}};
    return table;
}

const TableDefinition& TableDefinitions::accountRegister()
{
    static const TableDefinition table{QStringLiteral("qarvo_yhinfo"),
                                       {
                                           varchar("stationNo", 50),
                                           varchar("tzh", 20),
                                           varchar("hm", 300),
                                           varchar("dz", 300),
                                           column("autobit", Type::Bit),
                                           column("zs", Type::Int, Default::Zero),
                                           column("sl", Type::Int, Default::Zero),
                                           column("cbrq", Type::DateTime, Default::CurrentDateTime),
                                       }};
    return table;
}

const TableDefinition& TableDefinitions::sendLog()
{
    using Row = SendLogRow;
    static const TableDefinition table{QStringLiteral("qarvo_sendlog"),
                                       {
                                           column(Row::numberField, Type::Identity),
                                           varchar(Row::stationNoField, 50),
                                           varchar(Row::ledgerField, 20),
                                           varchar(Row::nameField, 300),
                                           varchar(Row::addressField, 300),
                                           column(Row::readTimeField, Type::DateTime),
                                           varchar(Row::volumeField, 30),
                                           varchar(Row::quantityField, 20),
                                           varchar(Row::sendJsonField, 300),
                                           varchar(Row::returnJsonField, 300),
                                           column(Row::sendTimeField, Type::DateTime),
                                           varchar(Row::withdrawTimeField, 50),
                                           varchar(Row::withdrawJsonField, 300),
                                           varchar(Row::withdrawAnswerField, 300),
                                       },
                                       sendLogIndexes()};
    return table;
}

const TableDefinition* TableDefinitions::find(const QString& name)
{
    for (const TableDefinition* table : {&settings(), &accountRegister(), &sendLog()})
        if (table->name.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return nullptr;
}

} // namespace tevrok
