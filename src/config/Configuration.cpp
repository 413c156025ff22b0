#include "config/Configuration.h"

#include "config/Base64.h"
#include "config/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace tevrok {

QString Configuration::iniPath(const QString& executableFolder)
{
    return QDir(executableFolder).filePath(QStringLiteral("tumbel.ini"));
}

ConnectionSettings Configuration::readConnection(const IniFile& ini)
{
    ConnectionSettings settings;
    settings.databaseName = ini.readString(section, QStringLiteral("mydata"), QString());
    settings.serverName = ini.readString(section, QStringLiteral("my"), QString());
    settings.loginName = ini.readString(section, QStringLiteral("user"), QString());
    settings.loginPassword = Base64::decodeLenient(ini.readString(section, QStringLiteral("password"), QString()));
    return settings;
}

ConnectionSettings Configuration::read(IniFile& ini, const std::function<void(bool)>& setSwitch,
                                       const std::function<void(QTime)>& setTime)
{
    const bool existed = QFileInfo::exists(ini.path());
    ConnectionSettings settings = readConnection(ini);

    const bool uploadOn = ini.readInteger(section, QStringLiteral("dsopen"), 0) != 0;
    setSwitch(uploadOn);
    // Written at every start while off, which also turns a missing or unreadable value
    // into a plain 0.
    if (!uploadOn)
        ini.writeString(section, QStringLiteral("dsopen"), QStringLiteral("0"));

    QTime uploadTime = parseTime(ini.readString(section, QStringLiteral("dstime"), QString()));
    if (!uploadTime.isValid())
        uploadTime = QTime(0, 0);
    setTime(uploadTime);
    if (uploadTime == QTime(0, 0))
        ini.writeString(section, QStringLiteral("dstime"), fallbackUploadTime);
    if (!existed && QFileInfo::exists(ini.path()))
        settings.madeIniPath = ini.path();
    return settings;
}

ConnectionSettings Configuration::read(IniFile& ini, ScheduleSettings& schedule)
{
    return read(
        ini, [&schedule](bool on) { schedule.on = on; }, [&schedule](QTime time) { schedule.time = time; });
}

namespace {

// H[:mm[:ss]] on the 24-hour clock, one or two digits a field; an invalid QTime otherwise.
QTime clockTime(const QString& text)
{
    const QStringList fields = text.split(u':');
    if (fields.size() > 3)
        return {};
    int values[3] = {0, 0, 0};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i];
        if (field.isEmpty() || field.size() > 2)
            return {};
        for (const QChar c : field)
            if (c < u'0' || c > u'9')
                return {};
        values[i] = field.toInt();
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59)
        return {};
    return QTime(values[0], values[1], values[2]);
}

// The text without a leading or trailing marker of one of the names, and whether it had one.
bool takeMarker(QString& text, const QStringList& names)
{
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (text.startsWith(name, Qt::CaseInsensitive)) {
            text = text.mid(name.size()).trimmed();
            return true;
        }
        if (text.endsWith(name, Qt::CaseInsensitive)) {
            text = text.left(text.size() - name.size()).trimmed();
            return true;
        }
    }
    return false;
}

} // namespace

QTime Configuration::parseTime(const QString& text)
{
    QString rest = text.trimmed();
    // The settings save writes the time in the user's long-time format, which may be a
    // 12-hour one: Qt writes the English markers, Windows and other programs on a Chinese
    // system the Chinese ones. Neither depends on the locale this program runs in.
    const bool morning = takeMarker(rest, {QStringLiteral("AM"), QStringLiteral("上午")});
    const bool afternoon = !morning && takeMarker(rest, {QStringLiteral("PM"), QStringLiteral("下午")});
    const QTime time = clockTime(rest);
    if (!morning && !afternoon)
        return time;
    if (!time.isValid() || time.hour() > 12)
        return {};
    // 12 AM is midnight, 12 PM noon.
    const int hour = time.hour() % 12 + (afternoon ? 12 : 0);
    return QTime(hour, time.minute(), time.second());
}

} // namespace tevrok
