#pragma once

#include <QString>

namespace tevrok {

// One column of a data grid as the window lays it out.
struct GridColumn {
    QString title;
    // The data set's field shown in the column, matched ignoring case. Empty: the column shows
    // the 1-based position of each row instead of a field.
    QString fieldName;
    // In pixels; 0 or less takes the width the title and the sample need.
    int width = 0;
    bool visible = true;
    // For a field whose values all have one form (a date-time, a number of so many digits): the
    // widest such value. The column is at least as wide as this and its title need.
    QString sample = QString();
    // How the field's values are shown and exported.
    enum class Form {
        // As the data set holds them.
        Stored,
        // A flag: shown and exported as 是 or 否, empty while it has no value.
        YesNo,
        // A number kept as text (the send log's readings and volumes): shown as stored,
        // exported as the number.
        NumberText,
    };
    Form form = Form::Stored;

    // The widest values of the program's fields that have one form.
    static QString dateTimeSample() { return QStringLiteral("0000-00-00 00:00:00"); }
    // Row positions, up to 99999.
    static QString positionSample() { return QStringLiteral("00000"); }
    // The send log's sequence numbers, up to 999999.
    static QString countSample() { return QStringLiteral("000000"); }
    // A company code of four digits and a ledger number.
    static QString stationNoSample() { return QStringLiteral("0000000000"); }
    static QString ledgerNumberSample() { return QStringLiteral("000000"); }
    // Readings and volumes.
    static QString quantitySample() { return QStringLiteral("000000"); }
};

} // namespace tevrok
