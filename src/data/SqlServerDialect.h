#pragma once

#include "data/SqlDialect.h"

namespace tevrok {

// The utility's SQL Server: the statements as the program has always sent them, tables in
// dbo on PRIMARY, date limits as eight-digit yyyymmdd literals.
class SqlServerDialect : public SqlDialect {
public:
    QString selectAutomaticCandidates(QDate firstDay, QDate lastDay) const override;
    BoundStatement countTables(const QString& table) const override;
    BoundStatement countIndexes(const QString& table, const QString& index) const override;
    QString createIndex(const TableDefinition& table, const TableDefinition::Index& index) const override;
    QString countRowsUpTo(const QString& table, int limit) const override;
    // The server counts a varchar's width in bytes of its code page, which the connection
    // translates from the system code page.
    QString fitToWidth(const QString& text, int width) const override;
    QString updateOneRow(const QString& table, const QStringList& setColumns,
                         const QList<RowCondition>& where) const override;
    QString deleteOneRow(const QString& table, const QList<RowCondition>& where) const override;

protected:
    QString firstRows(const QString& what, const QString& rest, const QString& order, int limit) const override;
    QString rowAt(const QString& what, const QString& rest, const QString& order, const QString& reversedOrder,
                  int offset) const override;
    QString createTable(const TableDefinition& table) const override;
    QString currentDateTime() const override;
    QString selectRecentSendLog() const override;
    QString quotedName(const QString& name) const override;
    // A datetime column is compared with the bound value made a datetime: Microsoft's newer
    // drivers send a date-time parameter as datetime2, which on SQL Server 2016 and later no
    // longer equals a datetime holding .003 or .007 of a second, so the row is not found.
    QString comparedValue(const RowCondition& condition) const override;
};

} // namespace tevrok
