#include "data/SendJournal.h"

#include "data/SqlDialect.h"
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
    // What the send log keeps of the row, no more: an answer of a mebibyte would otherwise
    // fill the file with one entry.
    PendingSendLog::Row kept = row;
    kept.values = SqlDialect::cutToColumns(row.values);
    QJsonObject entry = QJsonDocument::fromJson(PendingSendLog::lineOf(kept)).object();
    entry.insert(stateKey, QLatin1String(state));
    return QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
}

namespace {

std::runtime_error failureOf(FailureText::FileStep step, const QString& path, const platform::OwnFile::Failure& failure)
{
    return std::runtime_error(FailureText::ofFile(step, path, failure).toStdString());
}

} // namespace

void SendJournal::append(const QByteArray& line)
{
    // Each entry is one write at the end, flushed before it returns; a failed one takes the
    // file back to its length before it, so the entries before it stay whole.
    const platform::OwnFile file = PendingSendLog::ownFile(path_);
    try {
        file.makeFolders();
        file.append(std::string_view(line.constData(), size_t(line.size())));
    } catch (const platform::OwnFile::Failure& failure) {
        throw failureOf(FailureText::FileStep::Write, path_, failure);
    }
}

void SendJournal::posting(const PendingSendLog::Row& row)
{
    QByteArray line = lineOf(row, "posting");
    const platform::OwnFile file = PendingSendLog::ownFile(path_);
    std::uint64_t size = 0;
    bool lineEnded = true;
    try {
        size = file.size().value_or(0);
        // Entries that could not be recorded yet stay: a line cut off at their end by an
        // earlier run is ended first, so that this entry starts a line of its own.
        if (size > 0 && size <= readLimit) {
            const std::optional<std::string> earlier = file.read(readLimit);
            lineEnded = !earlier || earlier->empty() || earlier->back() == '\n';
        }
    } catch (const platform::OwnFile::Failure& failure) {
        throw failureOf(FailureText::FileStep::Write, path_, failure);
    }
    // The outcome must fit after it, and a start must still read the whole file.
    if (size + std::uint64_t(line.size()) + entryLimit > readLimit)
        throw std::runtime_error(QStringLiteral("文件“%1”中还没有记入发送记录的发送已达到 %2 KB 的上限，"
                                                "请先让程序记录它们（检查 log 文件夹中的 %3）")
                                     .arg(QDir::toNativeSeparators(path_))
                                     .arg(readLimit / 1024)
                                     .arg(QLatin1String(PendingSendLog::fileName))
                                     .toStdString());
    if (!lineEnded)
        line.prepend('\n');
    append(line);
    id_ = row.id;
    alone_ = size == 0;
}

void SendJournal::outcome(const PendingSendLog::Row& row)
{
    append(lineOf(row, "done"));
}

void SendJournal::clear()
{
    const platform::OwnFile file = PendingSendLog::ownFile(path_);
    if (alone_) {
        // Only this report's entries: the file is emptied in place, without a flush of the folder.
        try {
            file.truncate();
        } catch (const platform::OwnFile::Failure& failure) {
            throw failureOf(FailureText::FileStep::Remove, path_, failure);
        }
        return;
    }
    // Entries of other reports stay as they are; this report's go in one replacement, so that
    // a crash leaves either all of them or none.
    std::optional<std::string> read;
    try {
        read = file.read(readLimit);
    } catch (const platform::OwnFile::Failure& failure) {
        throw failureOf(FailureText::FileStep::Read, path_, failure);
    }
    if (!read)
        return;
    QByteArray kept;
    for (const QByteArray& line : QByteArray::fromStdString(*read).split('\n')) {
        if (line.isEmpty())
            continue;
        const QString id = QJsonDocument::fromJson(line).object().value(QStringLiteral("id")).toString();
        if (!id_.isEmpty() && id == id_)
            continue;
        kept += line + '\n';
    }
    try {
        platform::FileReplacement(file).write(std::string_view(kept.constData(), size_t(kept.size())));
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(path_, failure).toStdString());
    }
}

bool SendJournal::holdsEntries() const
{
    try {
        return PendingSendLog::ownFile(path_).size().value_or(0) > 0;
    } catch (const platform::OwnFile::Failure&) {
        return true;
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
