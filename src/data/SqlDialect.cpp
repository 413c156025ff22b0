#include "data/SqlDialect.h"

#include "data/SqlServerDialect.h"
#include "data/SqliteDialect.h"
#include "data/TableDefinitions.h"
#include "qtcompat/ValueType.h"

#include <QTime>

namespace tevrok {

namespace {

// The width of a text column of the send log.
int sendLogWidth(const char* column)
{
    for (const TableDefinition::Column& c : TableDefinitions::sendLog().columns)
        if (c.name == QLatin1String(column))
            return c.width;
    return 0;
}

// A date-time as the program stores it: to the whole second, NULL when there is none.
QVariant wholeSeconds(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    QDateTime result = value;
    const QTime time = value.time();
    result.setTime(QTime(time.hour(), time.minute(), time.second()));
    return result;
}
} // namespace

const SqlDialect& SqlDialect::forProvider(Connection::Provider provider)
{
    static const SqlServerDialect sqlServer;
    static const SqliteDialect sqlite;
    if (provider == Connection::Provider::Sqlite)
        return sqlite;
    return sqlServer;
}

QString SqlDialect::selectOrganisation() const
{
    return QStringLiteral("select * from sf_sb_");
}

QString SqlDialect::selectSettings() const
{
    return QStringLiteral("select * from qarvo_ ");
}

BoundStatement SqlDialect::insertDefaultSettings(const QString& defaultReportingAddress) const
{
    return {QStringLiteral("insert into qarvo_ (web,apikey,gsid) values (?,?,?)"),
            {defaultReportingAddress, QString::fromLatin1(""), QStringLiteral("0000")}};
}

QString SqlDialect::probeRegisterTable() const
{
    return QStringLiteral("select * from qarvo_yhinfo where 1=0");
}

QString SqlDialect::probeSendLogTable() const
{
    return QStringLiteral("select * from qarvo_sendlog where 1=0");
}

QString SqlDialect::createSettingsTable() const
{
    return createTable(TableDefinitions::settings());
}

QString SqlDialect::createRegisterTable() const
{
    return createTable(TableDefinitions::accountRegister());
}

QString SqlDialect::createSendLogTable() const
{
    return createTable(TableDefinitions::sendLog());
}

QStringList SqlDialect::createSendLogIndexes() const
{
    QStringList statements;
    for (const TableDefinition::Index& index : TableDefinitions::sendLog().indexes)
        statements << createIndex(TableDefinitions::sendLog(), index);
    return statements;
}

QString SqlDialect::selectManualCandidates() const
{
    return QStringLiteral(
        "select stationno,tzh,hm,dz, zs,sl,cbrq from qarvo_yhinfo where autobit=0 order by stationno ");
}

BoundStatement SqlDialect::insertSendLog(const SendLogRow& row) const
{
    return insertSendLog(row, QDateTime());
}

BoundStatement SqlDialect::insertSendLog(const SendLogRow& row, const QDateTime& sendTime) const
{
    QStringList columns;
    BoundStatement statement;
    for (const SendLogRow::Field& field : SendLogRow::fields) {
        columns << QLatin1String(field.name);
        statement.values << (field.text ? QVariant(fitToWidth(row.*field.text, sendLogWidth(field.name)))
                                        : wholeSeconds(row.*field.dateTime));
    }
    columns << QLatin1String(SendLogRow::sendTimeField);
    statement.sql = QStringLiteral("insert into qarvo_sendlog (%1) values (%2%3)")
                        .arg(columns.join(u','), QStringLiteral("?,").repeated(SendLogRow::fields.size()),
                             sendTime.isValid() ? QStringLiteral("?") : currentDateTime());
    if (sendTime.isValid())
        statement.values << wholeSeconds(sendTime);
    return statement;
}

BoundStatement SqlDialect::updateReadingDate(const QString& stationNo, QDate readingDate) const
{
    return {QStringLiteral("update qarvo_yhinfo set cbrq=? where stationNo=?"),
            {QDateTime(readingDate, QTime(0, 0)), stationNo}};
}

QString SqlDialect::selectRegister() const
{
    return QStringLiteral("select * from qarvo_yhinfo order by autobit,stationno");
}

BoundStatement SqlDialect::selectRegisterRows(const QString& stationNo) const
{
    return {QStringLiteral("select * from qarvo_yhinfo where stationNo=?"), {stationNo}};
}

BoundStatement SqlDialect::selectRegisterRowsOfLedger(const QString& tzh) const
{
    return {QStringLiteral("select * from qarvo_yhinfo where tzh=?"), {tzh}};
}

BoundStatement SqlDialect::selectBillingCustomer(const QString& tzh) const
{
    return {QStringLiteral("select tzh,hm,dz from sf_yh where tzh=?"), {tzh}};
}

BoundStatement SqlDialect::insertRegisterRow(const RegisterRow& row) const
{
    return {QStringLiteral("insert into qarvo_yhinfo (stationNo,tzh,hm,dz,autobit) values (?,?,?,?,?)"),
            {row.stationNo, row.tzh, row.hm, row.dz, row.automatic ? 1 : 0}};
}

BoundStatement SqlDialect::updateRegisterRows(const RegisterRow& row) const
{
    return {QStringLiteral("update qarvo_yhinfo set tzh=?,hm=?,dz=?,autobit=? where stationNo=?"),
            {row.tzh, row.hm, row.dz, row.automatic ? 1 : 0, row.stationNo}};
}

BoundStatement SqlDialect::selectSendLog(const SendLogFilter& filter) const
{
    if (filter.stationNo.isEmpty() && !filter.byDate)
        return {selectRecentSendLog(), {}};
    QStringList where;
    BoundStatement statement;
    if (!filter.stationNo.isEmpty()) {
        where << QStringLiteral("stationNo=?");
        statement.values << filter.stationNo;
    }
    if (filter.byDate) {
        where << QStringLiteral("sendtime>=?") << QStringLiteral("sendtime<?");
        statement.values << QDateTime(filter.firstDay, QTime(0, 0))
                         << QDateTime(filter.lastDay.addDays(1), QTime(0, 0));
    }
    statement.sql = QStringLiteral("select * from qarvo_sendlog where %1 order by sendtime desc,xh desc")
                        .arg(where.join(QStringLiteral(" and ")));
    return statement;
}

QString SqlDialect::sendLogRowsFrom(const SendLogFilter& filter, const SendLogPosition& from,
                                    QVariantList& values) const
{
    QStringList where;
    if (!filter.stationNo.isEmpty()) {
        where << QStringLiteral("stationNo=?");
        values << filter.stationNo;
    }
    // The server compares a bound send time as the column's own type.
    const QString sendTime = comparedValue({QStringLiteral("sendtime"), false, TableDefinition::Type::DateTime});
    if (from.undated) {
        where << QStringLiteral("sendtime is null");
        if (!from.atStart) {
            where << QStringLiteral("xh<?");
            values << from.number;
        }
    } else {
        if (filter.byDate) {
            where << QStringLiteral("sendtime>=") + sendTime;
            values << QDateTime(filter.firstDay, QTime(0, 0));
        } else {
            where << QStringLiteral("sendtime is not null");
        }
        if (from.atStart) {
            if (filter.byDate) {
                where << QStringLiteral("sendtime<") + sendTime;
                values << QDateTime(filter.lastDay.addDays(1), QTime(0, 0));
            }
        } else {
            // The row's send time lies within the range, so the range's end bounds nothing more;
            // a second upper bound would leave SQLite to guess which of the two to seek by.
            where << QStringLiteral("sendtime<=%1 and (sendtime<%1 or xh<?)").arg(sendTime);
            values << from.sendTime << from.sendTime << from.number;
        }
    }
    return QStringLiteral("qarvo_sendlog where ") + where.join(QStringLiteral(" and "));
}

QString SqlDialect::sendLogOrder(const SendLogPosition& from, bool reversed)
{
    const QString direction = reversed ? QStringLiteral(" asc") : QStringLiteral(" desc");
    return from.undated ? QStringLiteral("xh") + direction : QStringLiteral("sendtime%1,xh%1").arg(direction);
}

BoundStatement SqlDialect::selectSendLogPage(const SendLogFilter& filter, const SendLogPosition& from, int limit) const
{
    BoundStatement statement;
    statement.sql =
        firstRows(QStringLiteral("*"), sendLogRowsFrom(filter, from, statement.values), sendLogOrder(from), limit);
    return statement;
}

BoundStatement SqlDialect::selectSendLogRowAt(const SendLogFilter& filter, const SendLogPosition& from,
                                              int offset) const
{
    BoundStatement statement;
    statement.sql = rowAt(QStringLiteral("sendtime,xh"), sendLogRowsFrom(filter, from, statement.values),
                          sendLogOrder(from), sendLogOrder(from, true), offset);
    return statement;
}

BoundStatement SqlDialect::countSendLogRows(const SendLogFilter& filter, const SendLogPosition& from, int limit) const
{
    BoundStatement statement;
    statement.sql = QStringLiteral("select count(*) as n from (%1) as counted")
                        .arg(firstRows(QStringLiteral("1 as one"), sendLogRowsFrom(filter, from, statement.values),
                                       QString(), limit));
    return statement;
}

BoundStatement SqlDialect::selectSuperAccounts(const QString& password) const
{
    return {QStringLiteral("select czy from sf_czy where mm=? and qx=?"), {password, QStringLiteral("超级帐户")}};
}

BoundStatement SqlDialect::updateSettings(const QString& web, const QString& apiKey, const QString& companyCode) const
{
    return {QStringLiteral("update qarvo_ set web=?,apikey=?,gsid=?"), {web, apiKey, companyCode}};
}

QVariant SqlDialect::parameterValue(const QVariant& value) const
{
    // Qt binds an untyped NULL as binary, which SQL Server will not convert to a text,
    // number or date column; a NULL text converts to all of them.
    if (!value.isValid())
        return nullOf(QMetaType::QString);
    // Qt binds a null QString as NULL; the program means the empty text.
    if (value.userType() == QMetaType::QString && !isNullValue(value) && value.toString().isNull())
        return QString::fromLatin1("");
    return value;
}

QString SqlDialect::conditions(const QList<RowCondition>& where) const
{
    QStringList parts;
    for (const RowCondition& condition : where)
        parts << quotedName(condition.column) +
                     (condition.isNull ? QStringLiteral(" is null") : u'=' + comparedValue(condition));
    return parts.join(QStringLiteral(" and "));
}

QString SqlDialect::comparedValue(const RowCondition&) const
{
    return QStringLiteral("?");
}

QString SqlDialect::fitToWidth(const QString& text, int width) const
{
    return firstCharacters(text, width);
}

QString SqlDialect::firstCharacters(const QString& text, int width)
{
    // SQLite's length() in the width's CHECK counts characters, so a character outside the
    // Basic Multilingual Plane (two UTF-16 units here) counts once and is never split.
    qsizetype units = 0;
    for (int characters = 0; characters < width && units < text.size(); ++characters)
        units +=
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate() ? 2 : 1;
    return text.left(units);
}

SqlDialect::SendLogRow SqlDialect::cutToColumns(const SendLogRow& row)
{
    SendLogRow cut = row;
    for (const SendLogRow::Field& field : SendLogRow::fields)
        if (field.text)
            cut.*field.text = firstCharacters(row.*field.text, sendLogWidth(field.name));
    return cut;
}

} // namespace tevrok
