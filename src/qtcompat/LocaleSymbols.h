#pragma once

// A locale's decimal point as one character: Qt 6 gives a text (which may hold more than one
// character in some locales; the first is taken), Qt 5.15 a character.
#include <QChar>
#include <QLocale>
#include <QtGlobal>

namespace tevrok {

inline QChar decimalPointOf(const QLocale& locale)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return locale.decimalPoint().at(0);
#else
    return locale.decimalPoint();
#endif
}

} // namespace tevrok
