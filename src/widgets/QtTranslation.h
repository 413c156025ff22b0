#pragma once

#include "qtcompat/LibraryPaths.h"

#include <QString>

class QCoreApplication;
class QTranslator;

namespace tevrok {

// Qt's own texts in Chinese: the standard buttons of the message boxes ("确定", "取消", "是",
// "否") and the file dialogs, from the translations Qt ships for its base module.
class QtTranslation {
public:
    // Installs the Simplified Chinese translation found in the folder (by default Qt's own
    // translations folder) into the application, which owns it. When the folder or the file is
    // missing or unreadable, returns nullptr and Qt's texts stay English: not an error.
    static QTranslator* install(QCoreApplication& application, const QString& folder = qtTranslationsFolder());

    // Makes Simplified Chinese (China) the locale of every widget made from now on, whatever
    // the system's: the month and day names of the date pickers' calendars, the dates of the
    // file dialogs. The program's own date and time texts keep their fixed formats.
    static void useChineseLocale();
};

} // namespace tevrok
