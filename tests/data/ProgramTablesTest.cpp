#include "data/ProgramTables.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/SqliteDialect.h"
#include "fixtures/DatabaseFile.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tevrok {
namespace {

// A probe that fails for another reason than a missing table (another program holds the
// database locked) is reported as it is: nothing is created, and the error is not CREATE
// TABLE's "already exists".
TEST(ProgramTables, AProbeThatFailsOnALockIsReportedAsItIsAndCreatesNothing)
{
    const SqliteDialect sql;
    DatabaseFile database({sql.createSettingsTable(), sql.createRegisterTable(), sql.createSendLogTable(),
                           "insert into qarvo_ values ('http://x/', 'k', '0001')"});
    Connection connection;
    connection.setTarget({Connection::Provider::Sqlite, database.path(), {}});
    connection.setBusyTimeoutMs(300);
    DataSet query(connection);
    QStringList created;
    const auto logCreated = [&](const QString& text) { created << text; };
    // Held a little longer than a statement waits: the probe gives up, and whatever comes
    // right after it finds the database free again.
    for (const auto& step : {std::function<void()>([&] { ProgramTables::loadSettings(query, sql, {}, logCreated); }),
                             std::function<void()>([&] { ProgramTables::ensureTables(query, sql, logCreated); })}) {
        std::promise<void> taken;
        std::thread holder([&] {
            const QString name = QStringLiteral("lock-holder");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(database.path());
                db.open();
                QSqlQuery lock(db);
                lock.exec(QStringLiteral("begin exclusive"));
                taken.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                lock.exec(QStringLiteral("rollback"));
            }
            QSqlDatabase::removeDatabase(name);
        });
        taken.get_future().wait();
        try {
            step();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("locked"), std::string::npos) << message;
            EXPECT_EQ(message.find("already exists"), std::string::npos) << message;
        }
        holder.join();
    }
    EXPECT_TRUE(created.isEmpty());
    // Once the lock is gone the same calls read the row and create nothing.
    EXPECT_EQ(ProgramTables::loadSettings(query, sql, {}, logCreated).companyCode, QStringLiteral("0001"));
    ProgramTables::ensureTables(query, sql, logCreated);
    EXPECT_TRUE(created.isEmpty());

    // Missing tables are still made, each with its line.
    DatabaseFile empty({"create table other (x int)"});
    connection.close();
    connection.setTarget({Connection::Provider::Sqlite, empty.path(), {}});
    ProgramTables::loadSettings(query, sql, QStringLiteral("http://default/"), logCreated);
    ProgramTables::ensureTables(query, sql, logCreated);
    EXPECT_EQ(created, (QStringList{" 创基础表", " 创建用户表", " 创建日志表"}));
}

} // namespace
} // namespace tevrok
