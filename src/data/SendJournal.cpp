#include "data/SendJournal.h"

#include "platform/FileReplacement.h"
#include "runtime/FailureText.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tevrok {

namespace {

const QString stateKey = QStringLiteral("state");
const QString postingState = QStringLiteral("posting");
const QString answeredState = QStringLiteral("done");

} // namespace

SendJournal::SendJournal(const QString& logFolder) : path_(logFolder + u'/' + QLatin1String(fileName)) {}

QString SendJournal::unknownOutcome()
{
    return QStringLiteral("（发送结果未知：程序在发送时结束，平台可能已收到）");
}

void SendJournal::write(const PendingSendLog::Row& row, const char* state)
{
    QJsonObject entry = QJsonDocument::fromJson(PendingSendLog::lineOf(row)).object();
    entry.insert(stateKey, QLatin1String(state));
    const QByteArray bytes = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    // Replaced as a whole, flushed before the rename and the folder after it: a crash or a
    // power cut leaves the old entry or the new one, never a part.
    const platform::OwnFile file = PendingSendLog::ownFile(path_);
    try {
        file.makeFolders();
        platform::FileReplacement(file).write(std::string_view(bytes.constData(), size_t(bytes.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(path_, failure).toStdString());
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Create, path_, failure).toStdString());
    }
}

void SendJournal::posting(const PendingSendLog::Row& row)
{
    write(row, "posting");
}

void SendJournal::outcome(const PendingSendLog::Row& row)
{
    write(row, "done");
}

void SendJournal::clear()
{
    try {
        PendingSendLog::ownFile(path_).remove();
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Remove, path_, failure).toStdString());
    }
}

int SendJournal::recover(PendingSendLog& pending, const PendingSendLog::Logged& logged)
{
    std::optional<std::string> read;
    try {
        read = PendingSendLog::ownFile(path_).read(readLimit);
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Read, path_, failure).toStdString());
    }
    if (!read)
        return 0;
    const QByteArray bytes = QByteArray::fromStdString(*read);

    QList<PendingSendLog::Row> rows;
    QList<QByteArray> unreadable;
    QStringList unknown;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString state = entry.take(stateKey).toString();
        auto row = PendingSendLog::rowOf(QJsonDocument(entry).toJson(QJsonDocument::Compact));
        if (!row || (state != postingState && state != answeredState)) {
            unreadable << line;
            continue;
        }
        if (state == postingState) {
            row->values.returnJson = unknownOutcome();
            unknown << row->values.stationNo;
        }
        rows << *row;
    }
    // Into the pending file first: a crash before the journal goes records the report twice
    // rather than not at all.
    if (!rows.isEmpty() || !unreadable.isEmpty())
        pending.add(rows, unreadable);
    for (const QString& stationNo : unknown)
        logged(QStringLiteral(" --- 发送结果未知：平台编号 ") + stationNo);
    clear();
    return int(rows.size() + unreadable.size());
}

} // namespace tevrok
