#pragma once

#include "data/ReportingSettings.h"

#include <QString>

#include <functional>

namespace tevrok {

class DataSet;
class SqlDialect;

// The program's own tables at start-up: the settings row, and the tables that are missing
// created. Each creation is reported with its activity-log text, after the table exists.
class ProgramTables {
public:
    using Created = std::function<void(const QString& logText)>;

    // The settings row, inserting the default row first when the table is empty. When reading
    // it fails because the table is missing, it is created (" 创基础表"), the default row
    // inserted and read back; any other failure (a locked database) is raised as it is, as is
    // an error of that recovery.
    static ReportingSettings loadSettings(DataSet& query, const SqlDialect& sql, const QString& defaultAddress,
                                          const Created& created);

    // Probes the register and the send log and creates either when its probe fails because it
    // is missing (" 创建用户表", " 创建日志表"); the probe's error otherwise.
    static void ensureTables(DataSet& query, const SqlDialect& sql, const Created& created);

    // A table of at least this many rows takes a while to index: seconds at a million rows,
    // a minute or more at twenty million.
    static constexpr int manyRows = 500000;

    // Makes the indexes of the program's tables that are missing, each logged once it exists
    // (" 创建日志表索引：<name>"). Before indexing a table of manyRows or more it logs that this
    // start takes longer. A database where an index cannot be made (a read-only file, a login
    // without the right) gets one line saying so, and the program goes on without the index:
    // its lists are the same, only slower. Nothing is raised.
    static void ensureIndexes(DataSet& query, const SqlDialect& sql, const Created& logged);
};

} // namespace tevrok
