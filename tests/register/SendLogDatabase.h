#pragma once

#include "data/Connection.h"
#include "data/DataSet.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A SQLite billing database in a temporary folder with the program's send-log table of `rows`
// rows (numbered from 1, the reading 100 + n and the volume n as texts, the hidden withdrawal
// columns filled with "HIDDEN" texts), and the program's data set on it, not yet opened.
class SendLogDatabase {
public:
    explicit SendLogDatabase(int rows);

    tevrok::DataSet& dataSet() { return *dataSet_; }
    // Opens the data set on the whole log, in log order.
    void open();

    static QString stationNo(int row) { return QStringLiteral("P%1").arg(row, 4, 10, QChar(u'0')); }
    static QString ledger(int row) { return QStringLiteral("T-%1").arg(row); }
    static QString name(int row) { return QStringLiteral("用户%1").arg(row); }
    static QString address(int row) { return QStringLiteral("北京路%1号, \"东\"").arg(row); }

private:
    QTemporaryDir dir_;
    tevrok::Connection connection_;
    std::unique_ptr<tevrok::DataSet> dataSet_;
};
