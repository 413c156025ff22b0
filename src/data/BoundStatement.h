#pragma once

#include <QString>
#include <QVariantList>

namespace tevrok {

// A statement text with its positional parameters ("?"), in the order they appear in the
// text. A QString value is always text (a null QString binds as ""); an invalid QVariant
// binds NULL.
struct BoundStatement {
    QString sql;
    QVariantList values;
};

} // namespace tevrok
