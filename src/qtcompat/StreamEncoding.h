#pragma once

// A text stream in the system's encoding (the console's code page on Windows): Qt 6 names the
// encoding, Qt 5.15 takes the locale's codec.
#include <QTextStream>
#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

namespace tevrok {

inline void useSystemEncoding(QTextStream& stream)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    stream.setEncoding(QStringConverter::System);
#else
    stream.setCodec(QTextCodec::codecForLocale());
#endif
}

} // namespace tevrok
