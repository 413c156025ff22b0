#pragma once

// Where a mouse event happened, in the receiving widget's coordinates: Qt 6's position(), Qt
// 5.15's localPos().
#include <QMouseEvent>
#include <QPointF>
#include <QtGlobal>

namespace tevrok {

inline QPointF positionOf(const QMouseEvent& event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event.position();
#else
    return event.localPos();
#endif
}

} // namespace tevrok
