#include "data/ProgramTables.h"

#include "data/DataSet.h"
#include "data/SqlDialect.h"
#include "data/TableDefinitions.h"

#include <exception>

namespace tevrok {

namespace {

ReportingSettings settingsOf(const DataSet& query)
{
    return {query.text(QStringLiteral("web")), query.text(QStringLiteral("apikey")),
            query.text(QStringLiteral("gsid"))};
}

// Whether the table is known to be missing: false also when that cannot be told, so that the
// probe's own error is the one reported (a locked database must not end in CREATE TABLE's
// "already exists").
bool knownMissing(DataSet& query, const SqlDialect& sql, const QString& table)
{
    try {
        query.close();
        query.setStatement(sql.countTables(table));
        query.open();
        const bool missing = query.text(QStringLiteral("n")).toInt() == 0;
        query.close();
        return missing;
    } catch (const std::exception&) {
        query.close();
        return false;
    }
}

} // namespace

ReportingSettings ProgramTables::loadSettings(DataSet& query, const SqlDialect& sql, const QString& defaultAddress,
                                              const Created& created)
{
    const BoundStatement defaultRow = sql.insertDefaultSettings(defaultAddress);
    try {
        query.setSql(sql.selectSettings());
        query.open();
        if (query.isEmpty()) {
            query.setStatement(defaultRow);
            query.execute();
            query.setSql(sql.selectSettings());
            query.open();
        }
        query.first();
        return settingsOf(query);
    } catch (const std::exception&) {
        if (!knownMissing(query, sql, QStringLiteral("qarvo_")))
            throw;
        query.close();
        query.setSql(sql.createSettingsTable());
        query.execute();
        created(QStringLiteral(" 创基础表"));
        query.setStatement(defaultRow);
        query.execute();
    }
    // The row just made, read back: the edits show it at once, so that the company code heads
    // the platform numbers generated in this session too.
    query.setSql(sql.selectSettings());
    query.open();
    query.first();
    return settingsOf(query);
}

void ProgramTables::ensureTables(DataSet& query, const SqlDialect& sql, const Created& created)
{
    const struct {
        QString name;
        QString probe;
        QString create;
        QString createdText;
    } tables[] = {
        {QStringLiteral("qarvo_yhinfo"), sql.probeRegisterTable(), sql.createRegisterTable(),
         QStringLiteral(" 创建用户表")},
        {QStringLiteral("qarvo_sendlog"), sql.probeSendLogTable(), sql.createSendLogTable(),
         QStringLiteral(" 创建日志表")},
    };
    for (const auto& table : tables) {
        query.close();
        try {
            query.setSql(table.probe);
            query.open();
        } catch (const std::exception&) {
            if (!knownMissing(query, sql, table.name))
                throw;
            query.close();
            query.setSql(table.create);
            query.execute();
            created(table.createdText);
        }
    }
    query.close();
}

void ProgramTables::ensureIndexes(DataSet& query, const SqlDialect& sql, const Created& logged)
{
    const struct {
        const TableDefinition& table;
        QString createdText;
    } tables[] = {{TableDefinitions::sendLog(), QStringLiteral(" 创建日志表索引：")}};
    const auto count = [&query](const BoundStatement& statement) {
        query.close();
        query.setStatement(statement);
        query.open();
        const int n = query.integer(QStringLiteral("n"));
        query.close();
        return n;
    };
    for (const auto& entry : tables) {
        bool announced = false;
        for (const TableDefinition::Index& index : entry.table.indexes) {
            try {
                if (count(sql.countIndexes(entry.table.name, index.name)) > 0)
                    continue;
                if (!announced && count({sql.countRowsUpTo(entry.table.name, manyRows), {}}) >= manyRows) {
                    logged(QStringLiteral(" --- 发送记录较多，正在创建日志表的索引，本次启动需要较长时间"));
                    announced = true;
                }
                query.setSql(sql.createIndex(entry.table, index));
                query.execute();
                logged(entry.createdText + index.name);
            } catch (const std::exception& error) {
                // The lists read the same rows without the index, only more slowly: one line,
                // and nothing more is tried in this run.
                query.close();
                logged(QStringLiteral(" --- 无法创建日志表的索引，报送记录照常查询（较慢）：") +
                       QString::fromUtf8(error.what()));
                return;
            }
        }
    }
}

} // namespace tevrok
