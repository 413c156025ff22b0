#pragma once

#include "access/GatedCommands.h"

#include <QString>

namespace tevrok {

class ActivityLog;
class Connection;

// What the login dialog reaches of the main window: its connection, its activity log, the
// name of the logged-in operator and the commands a login unlocks. The main window owns all
// of them and keeps one context for the dialogs it opens.
struct AccessContext {
    // The dialog's query runs on it; the statement follows the connection's provider.
    Connection& connection;
    ActivityLog& log;
    // CurrentOperator: empty while nobody is logged in.
    QString& currentOperator;
    GatedCommands gated;
};

} // namespace tevrok
