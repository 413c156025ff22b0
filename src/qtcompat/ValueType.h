#pragma once

// A value's type as a number (QMetaType's id: QMetaType::QString, QMetaType::Int, ...), which
// both Qt versions give for a QVariant (userType()), and a null value of such a type: Qt 6
// makes it from a QMetaType, Qt 5.15 from the number.
#include <QMetaType>
#include <QVariant>
#include <QtGlobal>

namespace tevrok {

inline QVariant nullOf(int type)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QVariant(QMetaType(type));
#else
    // QVariant(int, const void*) makes a value that is not null; the Type constructor a null one.
    return QVariant(QVariant::Type(type));
#endif
}

// Whether a value is a null of its type (a database's NULL, nullOf()) rather than a value that is
// itself empty, such as a null QString: Qt 6's isNull() tells them apart; Qt 5.15's isNull() is
// true for both, its value's own flag is not.
inline bool isNullValue(const QVariant& value)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return value.isNull();
#else
    return value.data_ptr().is_null;
#endif
}

} // namespace tevrok
