#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The billing system's tables that Tevrok reads, for SQLite stand-ins of the utility's database:
// the demo seeder and the tests make them from this one definition. Only the columns Tevrok
// reads are there, typed as on SQL Server; SQLite keeps their values by the types' affinity
// (text, integer, numeric).
namespace billing {

enum class Table {
    InstallationRecord, // sf_sb_: organisation name and title note
    Customers,          // sf_yh
    Readings,           // sf_yhsf: charge and reading records
    Operators,          // sf_czy
};

inline const QList<Table> allTables = {Table::InstallationRecord, Table::Customers, Table::Readings, Table::Operators};

QString tableName(Table table);

// The "create table" statement of one table.
QString createTable(Table table);

// The statements that create the given tables, in that order.
QStringList createTables(const QList<Table>& tables = allTables);

} // namespace billing
