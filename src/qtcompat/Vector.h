#pragma once

// A contiguous list of values, for the rows and cells the program keeps many of: Qt 6's QList
// (which is QVector there); in Qt 5.15 a QList keeps a pointer per value of the larger types,
// and QVector has squeeze() and the (count, value) constructor.
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QList>
#else
#include <QVector>
#endif

namespace tevrok {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
template <typename T> using Vector = QList<T>;
#else
template <typename T> using Vector = QVector<T>;
#endif

} // namespace tevrok
