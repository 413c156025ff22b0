/*
 * Gives the name and the "create table" statement of each billing table. The two switches spell
 * the table names separately, so a renamed or added table has to be changed in both.
 */
#include "BillingSchema.h"

namespace billing {

QString tableName(Table table)
{
    switch (table) {
    case Table::InstallationRecord:
        return QStringLiteral("sf_sb_");
    case Table::Customers:
        return QStringLiteral("sf_yh");
    case Table::Readings:
        return QStringLiteral("sf_yhsf");
    case Table::Operators:
        return QStringLiteral("sf_czy");
    }
    // Reached only by a value that is none of the enumerators; it yields a null string.
    return {};
}

QString createTable(Table table)
{
    switch (table) {
    case Table::InstallationRecord:
        return QStringLiteral("create table sf_sb_ (zls varchar(50), help varchar(50))");
    case Table::Customers:
        return QStringLiteral("create table sf_yh (tzh varchar(20), hm varchar(300), dz varchar(300), zs int, sl int, "
                              "cbrq datetime, sf numeric)");
    case Table::Readings:
        return QStringLiteral("create table sf_yhsf (tzh varchar(20), zs int, sl int, cbrq datetime, sf numeric)");
    case Table::Operators:
        return QStringLiteral("create table sf_czy (czy varchar(20), mm varchar(20), qx varchar(20))");
    }
    return {};
}

// One statement per entry, so that a caller can execute them singly. An empty list gives no
// statements, and a repeated table gives its statement twice.
QStringList createTables(const QList<Table>& tables)
{
    QStringList statements;
    for (const Table table : tables)
        statements << createTable(table);
    return statements;
}

} // namespace billing
