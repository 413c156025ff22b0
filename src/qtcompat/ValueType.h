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
    return QVariant(type, nullptr);
#endif
}

} // namespace tevrok
