#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A SQLite database file in a temporary folder, made with the given statements outside any
// of the program's connections; removed with the object.
class DatabaseFile {
public:
    explicit DatabaseFile(const QStringList& statements = {});

    QString path() const;
    // The connection string that reaches the same file through unixODBC's SQLite driver.
    QString odbcConnectionString() const;

private:
    QTemporaryDir dir_;
};
