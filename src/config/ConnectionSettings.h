#pragma once

#include <QString>

namespace tevrok {

// The connection keys of tumbel.ini's section "option".
struct ConnectionSettings {
    QString databaseName;  // "mydata"
    QString serverName;    // "my"
    QString loginName;     // "user"
    QString loginPassword; // "password", stored in Base64
    // tumbel.ini as this start made it, when there was none: the four keys above are empty
    // and the file holds only the schedule's defaults. Empty when the file was there.
    QString madeIniPath = {};
};

} // namespace tevrok
