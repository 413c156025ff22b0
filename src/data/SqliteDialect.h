#pragma once

#include "data/SqlDialect.h"

namespace tevrok {

// The embedded SQLite database. Date-times are texts 'YYYY-MM-DD HH:MM:SS' of local time, so
// date limits are 'YYYY-MM-DD' texts compared as text; every varchar width is a CHECK so an
// over-long value is refused as SQL Server refuses it.
class SqliteDialect : public SqlDialect {
public:
    QString selectAutomaticCandidates(QDate firstDay, QDate lastDay) const override;
    BoundStatement countTables(const QString& table) const override;
    BoundStatement countIndexes(const QString& table, const QString& index) const override;
    QString createIndex(const TableDefinition& table, const TableDefinition::Index& index) const override;
    QString countRowsUpTo(const QString& table, int limit) const override;
    QString updateOneRow(const QString& table, const QStringList& setColumns,
                         const QList<RowCondition>& where) const override;
    QString deleteOneRow(const QString& table, const QList<RowCondition>& where) const override;
    // Dates and date-times become the stored texts; the rest as the base binds them.
    QVariant parameterValue(const QVariant& value) const override;

protected:
    QString firstRows(const QString& what, const QString& rest, const QString& order, int limit) const override;
    QString rowAt(const QString& what, const QString& rest, const QString& order, const QString& reversedOrder,
                  int offset) const override;
    QString createTable(const TableDefinition& table) const override;
    QString currentDateTime() const override;
    QString selectRecentSendLog() const override;
    QString quotedName(const QString& name) const override;
};

} // namespace tevrok
