#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Fills an empty SQLite database with the billing system's tables as Tevrok reads them: the
// installation record sf_sb_, the customers sf_yh, their reading and charge records sf_yhsf
// and the operators sf_czy. The sample is the same on every run (a fixed random seed); only
// the reading dates move with the day it is made on, so the demo always has recent readings.
// Tevrok's own tables are left out: the program creates them at its first start.
class DemoBillingSeeder {
public:
    struct Counts {
        int customers = 0;
        int readings = 0;
        int operators = 0;
    };

    // The passwords of the super account and of the ordinary operator; they are never built
    // into the seeder.
    DemoBillingSeeder(QDate today, QString superPassword, QString operatorPassword);

    // Creates and fills the tables in one transaction. Throws std::runtime_error carrying the
    // driver's message when a statement fails.
    Counts seed(QSqlDatabase& database) const;

    // Only the empty billing tables, for a database whose rows are made elsewhere. Throws as
    // seed() does.
    static void createTables(QSqlDatabase& database);

private:
    QDate today_;
    QString superPassword_;
    QString operatorPassword_;
};
