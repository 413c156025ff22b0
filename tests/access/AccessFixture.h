#pragma once

#include "data/Connection.h"
#include "fixtures/DatabaseFile.h"
#include "log/ActivityLog.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

namespace tevrok::testing {

// What the access features reach of the main window: a SQLite billing database of the test's
// own on the program's kind of connection, and an activity log over a memo.
class AccessFixture {
public:
    // The statements that fill the new database.
    explicit AccessFixture(const QStringList& statements = {});

    // A text as a SQL literal, for the statements that fill the database.
    static QString literal(const QString& text);

    // The log's lines added since the fixture was made.
    QStringList logLines() const { return log.lines(); }

    std::unique_ptr<DatabaseFile> database;
    Connection connection;
    QPlainTextEdit memo;
    QTimer timer4;
    QTimer timer5;
    ActivityLog log{&memo, &timer4, &timer5};
};

} // namespace tevrok::testing
