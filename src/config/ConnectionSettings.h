#pragma once

#include <QString>

namespace tevrok {

// The connection keys of tumbel.ini's section "option".
struct ConnectionSettings {
    QString databaseName;  // "mydata"
    QString serverName;    // "my"
    QString loginName;     // "user"
    QString loginPassword; // "password", stored in Base64
};

} // namespace tevrok
