#pragma once

// Qt's own translations folder: QLibraryInfo::path() in Qt 6, location() in Qt 5.15 (which Qt 6
// still has, but deprecated).
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

namespace tevrok {

inline QString qtTranslationsFolder()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace tevrok
