#pragma once

#include "data/BoundStatement.h"
#include "data/Connection.h"
#include "data/SendLogRow.h"
#include "data/TableDefinition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tevrok {

// Every statement the program runs, one function each, in the form one kind of server
// understands. Statements whose text both servers take unchanged are written here once;
// the rest are the dialects' own. Values from outside (typed, read from a table, answered by
// the platform) are always parameters; the only texts built into a statement are fixed
// fragments and date limits made by the program.
class SqlDialect {
public:
    // The values of one send-log row, as the send operation records it.
    using SendLogRow = tevrok::SendLogRow;

    // The panel of the account register as a save writes it.
    struct RegisterRow {
        QString stationNo;
        QString tzh;
        QString hm;
        QString dz;
        bool automatic = false;
    };

    // Conditions of the send-log list. With neither condition the list is the newest 1000
    // rows; with either, every matching row.
    struct SendLogFilter {
        // Empty: any platform number. Compared as it stands, not trimmed.
        QString stationNo;
        bool byDate = false;
        // Send dates, both included; only with byDate.
        QDate firstDay;
        QDate lastDay;
    };

    // Where a page of the send-log list begins. The list is the rows with a send time, newest
    // first and the higher running number first among the sends of one second, followed by the
    // rows without one (which no date range takes), the higher number first; a position is the
    // part's first row, or the row after the one with this send time (as the server returned it)
    // and running number.
    struct SendLogPosition {
        bool undated = false;
        bool atStart = true;
        QVariant sendTime;
        qint64 number = 0;
    };

    // One column of the WHERE that locates a data set's row in its table.
    struct RowCondition {
        QString column;
        // The row's stored value is NULL: compared with IS NULL and not bound.
        bool isNull = false;
        // The column's type where the program knows it (its own tables, TableDefinitions); a
        // column of unknown type is compared with its value as bound.
        std::optional<TableDefinition::Type> type;
    };

    virtual ~SqlDialect() = default;

    // The dialect of the server a connection of that provider talks to.
    static const SqlDialect& forProvider(Connection::Provider provider);

    // Start-up: the installation record that names the organisation.
    QString selectOrganisation() const;
    // Start-up: the settings row.
    QString selectSettings() const;
    // Start-up: the default settings row; the address is the build's default reporting address.
    BoundStatement insertDefaultSettings(const QString& defaultReportingAddress) const;
    // Start-up: statements that fail exactly when the table is missing.
    QString probeRegisterTable() const;
    QString probeSendLogTable() const;

    // Start-up: one row whose column n counts the tables of that name (0 or 1), so that a probe
    // that failed for another reason (a lock, a lost connection) is not taken for a missing
    // table.
    virtual BoundStatement countTables(const QString& table) const = 0;

    QString createSettingsTable() const;
    QString createRegisterTable() const;
    QString createSendLogTable() const;

    // Start-up: one row whose column n counts the indexes of that name on the table (0 or 1).
    virtual BoundStatement countIndexes(const QString& table, const QString& index) const = 0;
    // Start-up: the index made on its table.
    virtual QString createIndex(const TableDefinition& table, const TableDefinition::Index& index) const = 0;
    // Every index of the send log, as start-up makes them.
    QStringList createSendLogIndexes() const;
    // Start-up: one row whose column n counts the table's rows, but stops counting at limit, so
    // that a table of millions is not read through to tell that it is large.
    virtual QString countRowsUpTo(const QString& table, int limit) const = 0;

    // Upload list, automatic mode: billing readings of automatic register rows taken from
    // firstDay 00:00 up to, not including, the day after lastDay.
    virtual QString selectAutomaticCandidates(QDate firstDay, QDate lastDay) const = 0;
    // Upload list, manual mode: the readings kept in manual register rows.
    QString selectManualCandidates() const;

    // Send operation: one send-log row; sendtime is the server's current time. Every text goes
    // in cut to its column's width, so that no value longer than its column costs a delivered
    // report its row.
    BoundStatement insertSendLog(const SendLogRow& row) const;
    // A row recorded late (kept back while the database could not take it): sendtime is the
    // time the row was first meant to be written, to the whole second.
    BoundStatement insertSendLog(const SendLogRow& row, const QDateTime& sendTime) const;

    // Reading editor: the reading date (at 00:00) of the register rows with that platform number.
    BoundStatement updateReadingDate(const QString& stationNo, QDate readingDate) const;

    // Account register: the whole list, manual rows before automatic ones.
    QString selectRegister() const;
    // Account register: the existence test of a save.
    BoundStatement selectRegisterRows(const QString& stationNo) const;
    // Account register: the rows that carry a ledger number.
    BoundStatement selectRegisterRowsOfLedger(const QString& tzh) const;
    // Account register: the customer's name and address in billing.
    BoundStatement selectBillingCustomer(const QString& tzh) const;
    BoundStatement insertRegisterRow(const RegisterRow& row) const;
    // Every register row with the row's platform number.
    BoundStatement updateRegisterRows(const RegisterRow& row) const;

    // Send-log list, newest first.
    BoundStatement selectSendLog(const SendLogFilter& filter) const;
    // Send-log list, a page at a time in one part of the list (SendLogPosition): at most limit
    // rows from the position on, every column. Each page is a statement of its own that an
    // index on the send time (and on the platform number and send time) answers reading only
    // its rows, so that no read is held open between pages.
    BoundStatement selectSendLogPage(const SendLogFilter& filter, const SendLogPosition& from, int limit) const;
    // Counting the list a step at a time: the send time and running number (sendtime, xh) of the
    // offset-th row from the position on in its part, or no row when the part has fewer.
    BoundStatement selectSendLogRowAt(const SendLogFilter& filter, const SendLogPosition& from, int offset) const;
    // The number of rows from the position on in its part, but no more than limit (column n).
    BoundStatement countSendLogRows(const SendLogFilter& filter, const SendLogPosition& from, int limit) const;

    // Login: the names of the super accounts whose password is the typed text.
    BoundStatement selectSuperAccounts(const QString& password) const;
    // Settings page: every row of the settings table.
    BoundStatement updateSettings(const QString& web, const QString& apiKey, const QString& companyCode) const;

    // A data set's edit and delete: change exactly one table row, the first one matching the
    // conditions. Parameters: the set columns' values, then the non-NULL conditions' values.
    virtual QString updateOneRow(const QString& table, const QStringList& setColumns,
                                 const QList<RowCondition>& where) const = 0;
    virtual QString deleteOneRow(const QString& table, const QList<RowCondition>& where) const = 0;

    // The longest start of a text that fits a varchar column of that width on this server, for
    // a value the program records even when it arrives longer (the platform's answer).
    virtual QString fitToWidth(const QString& text, int width) const;
    // The longest start of a text of at most width characters (a character outside the Basic
    // Multilingual Plane counts once and is never split): what a varchar column of that width
    // keeps at most on any server.
    static QString firstCharacters(const QString& text, int width);
    // The row with each text cut by firstCharacters() to its column's width: no more than any
    // server records of it.
    static SendLogRow cutToColumns(const SendLogRow& row);

    // A value as it is bound to this server: a null QString as "", an invalid QVariant as a
    // NULL that every column type accepts.
    virtual QVariant parameterValue(const QVariant& value) const;

protected:
    virtual QString createTable(const TableDefinition& table) const = 0;
    // The server's current date and time as an expression.
    virtual QString currentDateTime() const = 0;
    virtual QString selectRecentSendLog() const = 0;
    virtual QString quotedName(const QString& name) const = 0;

    // "a = ? and b is null and ...", the conditions of a row location.
    QString conditions(const QList<RowCondition>& where) const;
    // What a bound value of a row location is compared with: "?" as it stands.
    virtual QString comparedValue(const RowCondition& condition) const;
    // "select <what> from <rest> order by <order>" for at most limit rows; with skip, the row
    // after the first skip rows alone.
    virtual QString firstRows(const QString& what, const QString& rest, const QString& order, int limit) const = 0;
    virtual QString rowAt(const QString& what, const QString& rest, const QString& order, const QString& reversedOrder,
                          int offset) const = 0;

private:
    // "from qarvo_sendlog where ..." of the filter and the position's part, from the position on.
    QString sendLogRowsFrom(const SendLogFilter& filter, const SendLogPosition& from, QVariantList& values) const;
    static QString sendLogOrder(const SendLogPosition& from, bool reversed = false);
};

} // namespace tevrok
