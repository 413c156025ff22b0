#include "data/ProgramTables.h"

#include "data/DataSet.h"
#include "data/SqlDialect.h"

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

} // namespace tevrok
