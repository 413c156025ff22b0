#include "data/TableDefinitions.h"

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
    return {{QStringLiteral("tevrok_sendlog_sendtime"), {QStringLiteral("sendtime"), QStringLiteral("xh")}},
            {QStringLiteral("tevrok_sendlog_station_sendtime"),
             {QStringLiteral("stationNo"), QStringLiteral("sendtime"), QStringLiteral("xh")}}};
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
    static const TableDefinition table{QStringLiteral("qarvo_sendlog"),
                                       {
                                           column("xh", Type::Identity),
                                           varchar("stationNo", 50),
                                           varchar("tzh", 20),
                                           varchar("hm", 300),
                                           varchar("dz", 300),
                                           column("readTime", Type::DateTime),
                                           varchar("volume", 30),
                                           varchar("sl", 20),
                                           varchar("sendjson", 300),
                                           varchar("returnjson", 300),
                                           column("sendtime", Type::DateTime),
                                           varchar("unsendtime", 50),
                                           varchar("unsendjson", 300),
                                           varchar("retrununjson", 300),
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
