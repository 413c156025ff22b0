#pragma once

// The type of a result's field as a QMetaType id (see ValueType.h): Qt 6 gives a QMetaType,
// Qt 5.15 a QVariant::Type of the same number.
#include <QSqlField>
#include <QtGlobal>

namespace tevrok {

inline int typeOf(const QSqlField& field)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return field.metaType().id();
#else
    return int(field.type());
#endif
}

} // namespace tevrok
