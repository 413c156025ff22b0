#pragma once

#include "data/TableDefinition.h"

namespace tevrok {

// The three tables the program keeps beside the billing tables. None has a key or a
// constraint; every column but the send log's running number accepts NULL. The send log has
// two indexes for its list, newest first, over all sends and by platform number.
class TableDefinitions {
public:
    // qarvo_: the single row of reporting settings.
    static const TableDefinition& settings();
    // qarvo_yhinfo: the account register, one row per metered customer.
    static const TableDefinition& accountRegister();
    // qarvo_sendlog: one row per report sent.
    static const TableDefinition& sendLog();
    // The one of the three with that name, in any case; nullptr for any other table.
    static const TableDefinition* find(const QString& name);
};

} // namespace tevrok
