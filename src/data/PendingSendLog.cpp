#include "data/PendingSendLog.h"

#include "data/DataSet.h"
#include "platform/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tevrok {

namespace {

const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason)
{
    return std::runtime_error(what.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

QJsonValue dateTimeValue(const QDateTime& at)
{
    return at.isValid() ? QJsonValue(at.toString(dateTimeFormat)) : QJsonValue();
}

QDateTime dateTimeOf(const QJsonValue& value)
{
    return value.isString() ? QDateTime::fromString(value.toString(), dateTimeFormat) : QDateTime();
}

QByteArray lineOf(const PendingSendLog::Row& row)
{
    const SqlDialect::SendLogRow& v = row.values;
    const QJsonObject object{
        {QStringLiteral("stationNo"), v.stationNo},
        {QStringLiteral("tzh"), v.tzh},
        {QStringLiteral("hm"), v.hm},
        {QStringLiteral("dz"), v.dz},
        {QStringLiteral("readTime"), dateTimeValue(v.readTime)},
        {QStringLiteral("volume"), v.volume},
        {QStringLiteral("sl"), v.sl},
        {QStringLiteral("sendjson"), v.sendJson},
        {QStringLiteral("returnjson"), v.returnJson},
        {QStringLiteral("sendtime"), dateTimeValue(row.sendTime)},
    };
    // Compact JSON escapes every line break inside the values: one row, one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PendingSendLog::Row> rowOf(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    PendingSendLog::Row row;
    row.values.stationNo = text("stationNo");
    row.values.tzh = text("tzh");
    row.values.hm = text("hm");
    row.values.dz = text("dz");
    row.values.readTime = dateTimeOf(o.value(QLatin1String("readTime")));
    row.values.volume = text("volume");
    row.values.sl = text("sl");
    row.values.sendJson = text("sendjson");
    row.values.returnJson = text("returnjson");
    row.sendTime = dateTimeOf(o.value(QLatin1String("sendtime")));
    return row;
}

} // namespace

PendingSendLog::PendingSendLog(const QString& logFolder) : path_(logFolder + u'/' + QLatin1String(fileName)) {}

QList<QByteArray> PendingSendLog::lines() const
{
    QFile file(path_);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(QStringLiteral("Cannot open %1 for reading: %2"), path_, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(QStringLiteral("Cannot read %1: %2"), path_, file.errorString());
    QList<QByteArray> result;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.trimmed().isEmpty())
            result << line;
    return result;
}

QList<PendingSendLog::Row> PendingSendLog::rows() const
{
    QList<Row> result;
    for (const QByteArray& line : lines())
        if (const auto row = rowOf(line))
            result << *row;
    return result;
}

void PendingSendLog::replace(const QList<QByteArray>& lines)
{
    if (lines.isEmpty()) {
        if (QFile::exists(path_) && !QFile::remove(path_))
            throw fileError(QStringLiteral("Cannot remove %1: %2"), path_, QFile(path_).errorString());
        return;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + '\n';
    // Written beside the file and renamed over it: a crash or a full disk leaves the old or the
    // new list.
    try {
        platform::FileReplacement(path_.toStdString()).write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(failure.describe(QDir::toNativeSeparators(path_).toStdString()));
    }
}

void PendingSendLog::add(const Row& row)
{
    QList<QByteArray> kept = lines();
    kept << lineOf(row);
    replace(kept);
}

int PendingSendLog::writeTo(DataSet& scratch, const SqlDialect& sql, const Logged& logged)
{
    QList<QByteArray> kept = lines();
    int written = 0;
    for (qsizetype i = 0; i < kept.size();) {
        const auto row = rowOf(kept[i]);
        if (!row) {
            // Not a row this program wrote: left where it is for a person to look at.
            ++i;
            continue;
        }
        scratch.close();
        scratch.setStatement(sql.insertSendLog(row->values, row->sendTime));
        try {
            scratch.execute();
        } catch (const std::exception&) {
            // Still unable to take it: the rest wait for the next chance.
            break;
        }
        ++written;
        logged(QStringLiteral(" --- 补记发送记录：平台编号 ") + row->values.stationNo);
        // A kill before this rename leaves the row kept as well as written: recorded twice
        // rather than not at all.
        kept.removeAt(i);
        replace(kept);
    }
    return written;
}

} // namespace tevrok
