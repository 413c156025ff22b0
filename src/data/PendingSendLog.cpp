#include "data/PendingSendLog.h"

#include "data/DataSet.h"
#include "platform/FileReplacement.h"
#include "runtime/FailureText.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <stdexcept>
#include <string_view>

namespace tevrok {

namespace {

const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

std::runtime_error fileError(FailureText::FileStep step, const QString& path, const platform::OwnFile::Failure& failure)
{
    return std::runtime_error(FailureText::ofFile(step, path, failure).toStdString());
}

QJsonValue dateTimeValue(const QDateTime& at)
{
    return at.isValid() ? QJsonValue(at.toString(dateTimeFormat)) : QJsonValue();
}

} // namespace

PendingSendLog::PendingSendLog(const QString& logFolder)
    : path_(logFolder + u'/' + QLatin1String(fileName)), refusedPath_(logFolder + u'/' + QLatin1String(refusedFileName))
{
}

QByteArray PendingSendLog::lineOf(const Row& row)
{
    QJsonObject object;
    for (const SendLogRow::Field& field : SendLogRow::fields)
        object.insert(QLatin1String(field.name),
                      field.text ? QJsonValue(row.values.*field.text) : dateTimeValue(row.values.*field.dateTime));
    object.insert(QLatin1String(SendLogRow::sendTimeField), dateTimeValue(row.sendTime));
    if (!row.id.isEmpty())
        object.insert(QLatin1String("id"), row.id);
    // Compact JSON escapes every line break inside the values: one row, one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PendingSendLog::Row> PendingSendLog::rowOf(const QByteArray& line, QString* why)
{
    const auto refuse = [why](const QString& reason) -> std::optional<Row> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("不是 JSON：") + error.errorString());
    if (!document.isObject())
        return refuse(QStringLiteral("不是 JSON 对象"));
    const QJsonObject o = document.object();
    Row row;
    // The texts first, then the date-time, so that a line wrong in both is named by its text.
    for (const SendLogRow::Field& field : SendLogRow::fields) {
        if (!field.text)
            continue;
        const QString name = QLatin1String(field.name);
        const QJsonValue value = o.value(name);
        if (!value.isString())
            return refuse(QStringLiteral("%1 %2").arg(name, value.isUndefined() ? QStringLiteral("缺少")
                                                                                : QStringLiteral("不是文字")));
        row.values.*field.text = value.toString();
    }
    for (const SendLogRow::Field& field : SendLogRow::fields) {
        if (!field.dateTime)
            continue;
        const QString name = QLatin1String(field.name);
        const QJsonValue value = o.value(name);
        if (value.isString()) {
            row.values.*field.dateTime = QDateTime::fromString(value.toString(), dateTimeFormat);
            if (!(row.values.*field.dateTime).isValid())
                return refuse(name + QStringLiteral(" 不是日期时间"));
        } else if (!value.isNull()) {
            return refuse(name + (value.isUndefined() ? QStringLiteral(" 缺少") : QStringLiteral(" 不是日期时间")));
        }
    }
    const QString sendTimeName = QLatin1String(SendLogRow::sendTimeField);
    const QJsonValue sendTime = o.value(sendTimeName);
    row.sendTime = QDateTime::fromString(sendTime.toString(), dateTimeFormat);
    if (!sendTime.isString() || !row.sendTime.isValid())
        return refuse(sendTimeName +
                      (sendTime.isUndefined() ? QStringLiteral(" 缺少") : QStringLiteral(" 不是日期时间")));
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isString())
        return refuse(QStringLiteral("id 不是文字"));
    row.id = id.toString();
    return row;
}

platform::OwnFile PendingSendLog::ownFile(const QString& path)
{
    // The log folder and the file are the program's own: neither is followed if it is a link.
    return platform::OwnFile::below(path.toStdString(), 2);
}

QList<QByteArray> PendingSendLog::linesOf(const QString& path)
{
    std::optional<std::string> bytes;
    try {
        bytes = ownFile(path).read(readLimit);
    } catch (const platform::OwnFile::Failure& failure) {
        throw fileError(FailureText::FileStep::Read, path, failure);
    }
    if (!bytes)
        return {};
    QList<QByteArray> result;
    for (const QByteArray& line : QByteArray::fromStdString(*bytes).split('\n'))
        if (!line.trimmed().isEmpty())
            result << line;
    return result;
}

QList<PendingSendLog::Row> PendingSendLog::rows() const
{
    QList<Row> result;
    for (const QByteArray& line : linesOf(path_))
        if (const auto row = rowOf(line))
            result << *row;
    return result;
}

void PendingSendLog::replace(const QString& path, const QList<QByteArray>& lines)
{
    const platform::OwnFile file = ownFile(path);
    if (lines.isEmpty()) {
        try {
            file.remove();
        } catch (const platform::OwnFile::Failure& failure) {
            throw fileError(FailureText::FileStep::Remove, path, failure);
        }
        return;
    }
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + '\n';
    // Written beside the file and renamed over it: a crash or a full disk leaves the old or the
    // new list.
    try {
        file.makeFolders();
        platform::FileReplacement(file).write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(path, failure).toStdString());
    } catch (const platform::OwnFile::Failure& failure) {
        throw fileError(FailureText::FileStep::Create, path, failure);
    }
}

void PendingSendLog::add(const Row& row)
{
    add(QList<Row>{row});
}

void PendingSendLog::add(const QList<Row>& rows, const QList<QByteArray>& lines)
{
    QList<QByteArray> kept = linesOf(path_);
    for (const Row& row : rows)
        kept << lineOf(row);
    kept << lines;
    replace(path_, kept);
}

PendingSendLog::Written PendingSendLog::writeTo(DataSet& scratch, const SqlDialect& sql, const Logged& logged,
                                                bool databaseTakesRows)
{
    const QList<QByteArray> lines = linesOf(path_);
    Written result;
    if (lines.isEmpty())
        return result;

    struct Entry {
        qsizetype line;
        Row row;
    };
    QList<Entry> entries;
    struct SetAside {
        qsizetype line;
        QString reason;
    };
    QList<SetAside> setAside;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString why;
        if (const auto row = rowOf(lines[i], &why))
            entries.append({i, *row});
        else
            setAside.append({i, QStringLiteral("第 %1 行%2").arg(i + 1).arg(why)});
    }

    Connection& connection = scratch.connection();
    // Rolled back at the first refusal and made again without it: a refused row costs one
    // more pass, never a partly written batch.
    bool written = false;
    while (!entries.isEmpty()) {
        connection.beginTransaction();
        qsizetype failedAt = -1;
        QString failure;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            try {
                scratch.close();
                scratch.setStatement(sql.insertSendLog(entries[i].row.values, entries[i].row.sendTime));
                scratch.execute();
            } catch (const std::exception& error) {
                failedAt = i;
                failure = QString::fromUtf8(error.what());
                break;
            }
        }
        if (failedAt < 0) {
            try {
                connection.commit();
                written = true;
            } catch (const std::exception&) {
                // Still unable to take them: every row waits for the next chance.
                try {
                    connection.rollback();
                } catch (const std::exception&) {
                }
            }
            break;
        }
        connection.rollback();
        if (!databaseTakesRows && failedAt == 0)
            break; // the database is still unable: the rows wait for the next chance
        setAside.append(
            {entries[failedAt].line,
             QStringLiteral("平台编号 %1，数据库拒绝：%2").arg(entries[failedAt].row.values.stationNo, failure)});
        entries.removeAt(failedAt);
    }

    QSet<qsizetype> leaving;
    for (const SetAside& entry : setAside)
        leaving.insert(entry.line);
    if (written) {
        for (const Entry& entry : entries) {
            leaving.insert(entry.line);
            result.ids << entry.row.id;
            logged(QStringLiteral(" --- 补记发送记录：平台编号 ") + entry.row.values.stationNo);
        }
    }
    if (leaving.isEmpty())
        return result;

    if (!setAside.isEmpty()) {
        QList<QByteArray> refused = linesOf(refusedPath_);
        for (const SetAside& entry : setAside)
            refused << lines[entry.line];
        replace(refusedPath_, refused);
        for (const SetAside& entry : setAside)
            logged(QStringLiteral(" --- 发送记录无法补记，已移至 %1：%2")
                       .arg(QLatin1String(refusedFileName), entry.reason));
        result.setAside = int(setAside.size());
    }
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!leaving.contains(i))
            kept << lines[i];
    replace(path_, kept);
    return result;
}

} // namespace tevrok
