#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tevrok {

// One of the program's own tables as it is created: its columns in table order, and the indexes
// the program's own queries need on it. The dialects turn it into their CREATE TABLE and
// CREATE INDEX texts.
struct TableDefinition {
    enum class Type { Varchar, Int, Bit, DateTime, Identity };
    enum class Default { None, Zero, CurrentDateTime };

    struct Column {
        QString name;
        Type type = Type::Varchar;
        // Varchar only: the most characters the column takes.
        int width = 0;
        Default defaultValue = Default::None;
    };

    // Made after the table, under a name of the program's own, when it is missing.
    struct Index {
        QString name;
        // In key order.
        QStringList columns;
    };

    QString name;
    QList<Column> columns;
    QList<Index> indexes = {};

    // The column of that name, in any case; nullptr when the table has none.
    const Column* column(const QString& columnName) const
    {
        for (const Column& c : columns)
            if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
};

} // namespace tevrok
