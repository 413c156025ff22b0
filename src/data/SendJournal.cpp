#include "data/SendJournal.h"

#include "platform/FileReplacement.h"
#include "runtime/FailureText.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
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

QByteArray SendJournal::lineOf(const PendingSendLog::Row& row, const char* state)
{
    QJsonObject entry = QJsonDocument::fromJson(PendingSendLog::lineOf(row)).object();
    entry.insert(stateKey, QLatin1String(state));
    return QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
}

void SendJournal::write(const QByteArray& line, bool emptyFirst)
{
    // Each entry is one write at the end, flushed before it returns; a failed one takes the
    // file back to its length before it, so the entries before it stay whole.
    const platform::OwnFile file = PendingSendLog::ownFile(path_);
    const std::string_view bytes(line.constData(), size_t(line.size()));
    try {
        file.makeFolders();
        if (file.append(bytes, emptyFirst ? std::optional<std::uint64_t>(0) : std::nullopt))
            return;
        // Replaced as a whole, flushed before the rename and the folder after it: a crash or
        // a power cut leaves the old entries or the new one.
        platform::FileReplacement(file).write(bytes);
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(path_, failure).toStdString());
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Create, path_, failure).toStdString());
    }
}

void SendJournal::posting(const PendingSendLog::Row& row)
{
    write(lineOf(row, "posting"), true);
}

void SendJournal::outcome(const PendingSendLog::Row& row)
{
    write(lineOf(row, "done"), false);
}

void SendJournal::clear()
{
    try {
        PendingSendLog::ownFile(path_).truncate();
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Remove, path_, failure).toStdString());
    }
}

int SendJournal::recover(PendingSendLog& pending, const PendingSendLog::Logged& logged)
{
    const platform::OwnFile file = PendingSendLog::ownFile(path_);
    std::optional<std::string> read;
    try {
        read = file.read(readLimit);
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Read, path_, failure).toStdString());
    }
    // No file, or the one the last run emptied: nothing to record, nothing to flush.
    if (!read || read->empty())
        return 0;
    QByteArray bytes = QByteArray::fromStdString(*read);
    // Every entry is written with its line end: a last line without one is cut off.
    bytes.truncate(bytes.lastIndexOf('\n') + 1);

    struct Entry {
        PendingSendLog::Row row;
        bool answered = false;
    };
    QList<Entry> entries;
    QList<QByteArray> unreadable;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString state = object.take(stateKey).toString();
        auto row = PendingSendLog::rowOf(QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (!row || (state != postingState && state != answeredState)) {
            unreadable << line;
            continue;
        }
        const Entry entry{*row, state == answeredState};
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& earlier) {
            return !row->id.isEmpty() && earlier.row.id == row->id;
        });
        if (same != entries.end())
            *same = entry;
        else
            entries << entry;
    }
    QList<PendingSendLog::Row> rows;
    QStringList unknown;
    for (Entry& entry : entries) {
        if (!entry.answered) {
            entry.row.values.returnJson = unknownOutcome();
            unknown << entry.row.values.stationNo;
        }
        rows << entry.row;
    }
    // Into the pending file first: a crash before the journal goes records the report twice
    // rather than not at all.
    if (!rows.isEmpty() || !unreadable.isEmpty())
        pending.add(rows, unreadable);
    for (const QString& stationNo : unknown)
        logged(QStringLiteral(" --- 发送结果未知：平台编号 ") + stationNo);
    // Removed rather than emptied: this happens once a start, and leaves no file behind for a
    // run that sends nothing.
    try {
        file.remove();
    } catch (const platform::OwnFile::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(FailureText::FileStep::Remove, path_, failure).toStdString());
    }
    return int(rows.size() + unreadable.size());
}

} // namespace tevrok
