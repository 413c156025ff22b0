#pragma once

#include "config/ConnectionSettings.h"
#include "config/ScheduleSettings.h"

#include <QString>
#include <QTime>

#include <functional>

namespace tevrok {

class IniFile;

// tumbel.ini as the program reads it at start: the connection keys and the daily upload
// switch and time, all in section "option".
class Configuration {
public:
    static inline const QString section = QStringLiteral("option");
    // Written when the daily upload time is missing or midnight: the time the next start reads.
    static inline const QString fallbackUploadTime = QStringLiteral("0:10:00");

    // The file beside the executable.
    static QString iniPath(const QString& executableFolder);

    // The four connection keys ("mydata", "my", "user", "password" Base64-decoded); writes
    // nothing.
    static ConnectionSettings readConnection(const IniFile& ini);

    // Reads, in this order, telling the window between the steps:
    //   the four connection keys;
    //   "dsopen" (non-zero integer = on), then setSwitch(on);
    //   when it is off, writes "dsopen" = "0";
    //   "dstime" (invalid or empty = 00:00:00), then setTime(time);
    //   when that time is 00:00:00, writes "dstime" = "0:10:00" (this run keeps 00:00:00).
    // A failed write throws, and the steps after it do not run. A file that was not there and
    // that these writes made is named in the settings' madeIniPath.
    static ConnectionSettings read(IniFile& ini, const std::function<void(bool)>& setSwitch,
                                   const std::function<void(QTime)>& setTime);
    // The same, with the switch and the time put into the schedule's settings as they are read.
    static ConnectionSettings read(IniFile& ini, ScheduleSettings& schedule);

    // A time text read like Delphi's StrToTime: H[:mm[:ss]], fields of one or two digits,
    // hours 0-23, minutes and seconds 0-59; or the same with hours 0-12 and an AM or PM
    // marker before or after it, blanks between them or not. The markers are the English
    // ones, as Qt writes them (in any case), and the Chinese 上午 and 下午, as Windows writes
    // a Chinese 12-hour format: read alike whatever the system's locale. An invalid QTime for
    // anything else.
    static QTime parseTime(const QString& text);
};

} // namespace tevrok
