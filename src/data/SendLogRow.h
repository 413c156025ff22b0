#pragma once

#include <QDateTime>
#include <QString>

#include <array>

namespace tevrok {

// One row of the send log (table qarvo_sendlog) as the send operation records it, and the one
// definition of the log's fields: the table's columns, the insert, the cut to the columns'
// widths, the pending file's keys and the send-log page's grid all name a field through the
// constants here, and go through a row's values with fields. A field the send operation writes
// is added here and to the table's definition; the page shows it once its grid has a column of
// it.
struct SendLogRow {
    // The running number the database gives each row.
    static constexpr const char* numberField = "xh";
    static constexpr const char* stationNoField = "stationNo";
    static constexpr const char* ledgerField = "tzh";
    static constexpr const char* nameField = "hm";
    static constexpr const char* addressField = "dz";
    static constexpr const char* readTimeField = "readTime";
    static constexpr const char* volumeField = "volume";
    static constexpr const char* quantityField = "sl";
    static constexpr const char* sendJsonField = "sendjson";
    static constexpr const char* returnJsonField = "returnjson";
    // When the row was written: the server's time, or the time a pending row was first meant
    // to be written.
    static constexpr const char* sendTimeField = "sendtime";
    // The withdrawal's columns; nothing in the program writes them.
    static constexpr const char* withdrawTimeField = "unsendtime";
    static constexpr const char* withdrawJsonField = "unsendjson";
    static constexpr const char* withdrawAnswerField = "retrununjson";

    QString stationNo;
    QString tzh;
    QString hm;
    QString dz;
    // Stored to the whole second; an invalid date-time is stored as NULL.
    QDateTime readTime;
    QString volume;
    QString sl;
    QString sendJson;
    QString returnJson;

    // A field of the row as the program writes it: a text, or the one date-time.
    struct Field {
        const char* name;
        QString SendLogRow::*text;
        QDateTime SendLogRow::*dateTime;
    };
    // The fields the send operation writes, in the table's order.
    static constexpr std::array<Field, 9> fields{{
        {stationNoField, &SendLogRow::stationNo, nullptr},
        {ledgerField, &SendLogRow::tzh, nullptr},
        {nameField, &SendLogRow::hm, nullptr},
        {addressField, &SendLogRow::dz, nullptr},
        {readTimeField, nullptr, &SendLogRow::readTime},
        {volumeField, &SendLogRow::volume, nullptr},
        {quantityField, &SendLogRow::sl, nullptr},
        {sendJsonField, &SendLogRow::sendJson, nullptr},
        {returnJsonField, &SendLogRow::returnJson, nullptr},
    }};
};

} // namespace tevrok
