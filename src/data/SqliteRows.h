#pragma once

#include "data/RowStore.h"

#include <QList>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevrok {

// A statement's whole result read from SQLite's own functions on the connection Qt opened,
// straight into a row store: the texts arrive as the UTF-8 SQLite keeps, never as a QVariant
// or a QString per cell. The fields, their types and every value are those Qt's SQLite driver
// gives for the same statement (NULL a null text, a whole number a qlonglong, a real a
// double, a blob a QByteArray), so the data set reads the same either way.
//
// Built where the program links the SQLite library that Qt's driver uses itself (Linux); elsewhere,
// and for a statement it does not take (one with parameters, say), read() gives nothing and the
// statement is run through Qt.
class SqliteRows {
public:
    struct Result {
        // False for a statement without a result set, which has run all the same.
        bool select = false;
        QStringList names;
        QList<int> types; // QMetaType ids
        RowStore rows;
    };

    // Whether this build reads SQLite directly at all.
    static bool available();

    // Runs the statement and keeps its rows, or gives nothing, having run nothing, when the
    // connection is not Qt's SQLite connection or the statement has parameters or is not a
    // single one. A failure throws std::runtime_error with SQLite's own message, as the driver
    // reports it.
    static std::optional<Result> read(const QSqlDatabase& database, const QString& sql);
};

} // namespace tevrok
