#include "log/LogFile.h"

#include "log/LogEncoder.h"
#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/OwnFile.h"
#include "runtime/FailureText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tevrok {

namespace {

std::runtime_error fileError(FailureText::FileStep step, const QString& path, const platform::OwnFile::Failure& failure)
{
    return std::runtime_error(FailureText::ofFile(step, path, failure).toStdString());
}

} // namespace

LogFile::LogFile(QString folder, QByteArray charset)
    : folder_(std::move(folder)), charset_(std::move(charset)), encoder_(std::make_shared<LogEncoder>(charset_))
{
}

QString LogFile::timestamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString LogFile::fileNameFor(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_qarvo.log");
}

bool LogFile::isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString LogFile::singleLine(QString line)
{
    for (qsizetype i = 0; i < line.size(); ++i)
        if (isControl(line.at(i).unicode()))
            line[i] = u' ';
    return line;
}

QString LogFile::pathOf(const QString& fileName) const
{
    return folder_ + u'/' + fileName;
}

namespace {

platform::OwnFile ownFile(const QString& path)
{
    // The day's file and the log folder are both the program's own.
    return platform::OwnFile::below(path.toStdString(), 2);
}

} // namespace

void LogFile::makeFolder() const
{
    try {
        ownFile(pathOf(QStringLiteral("x"))).makeFolders();
    } catch (const platform::OwnFile::Failure&) {
        // Reported by the write, which names the file.
    }
}

QString LogFile::decode(const QByteArray& bytes) const
{
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::string utf8 =
        charset_.isEmpty() ? platform::CodePage::toUtf8(view) : platform::CodePage::toUtf8(view, charset_.constData());
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void LogFile::dropCutCharacter(std::string& bytes) const
{
    // Every line is written with its line end: a last line without one was cut off by the end
    // of the program in the middle of a save, maybe inside a character. Its whole characters
    // stay (the next whole write ends the line); the bytes of a character cut short (at most
    // three) go, found as the bytes that do not come back from decoding and encoding them.
    const std::size_t lastEnd = bytes.rfind('\n');
    const std::size_t lineStart = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    for (int dropped = 0; dropped < 3 && bytes.size() > lineStart; ++dropped) {
        const std::string_view line(bytes.data() + lineStart, bytes.size() - lineStart);
        std::string again;
        encoder_->encode(decode(QByteArray::fromRawData(line.data(), qsizetype(line.size()))), again);
        if (again == line)
            return;
        bytes.pop_back();
    }
}

std::optional<QStringList> LogFile::read(const QString& fileName) const
{
    const std::optional<QString> text = readText(fileName);
    if (!text)
        return std::nullopt;
    QStringList lines = text->split(u'\n');
    // The line end of the last line leaves an empty element after it.
    lines.removeLast();
    return lines;
}

std::optional<QString> LogFile::readText(const QString& fileName) const
{
    const QString path = pathOf(fileName);
    std::optional<std::string> content;
    try {
        content = ownFile(path).read(maxFileBytes);
    } catch (const platform::OwnFile::Failure& failure) {
        throw fileError(FailureText::FileStep::Read, path, failure);
    }
    if (!content)
        return std::nullopt;
    dropCutCharacter(*content);
    QString text = decode(QByteArray::fromRawData(content->data(), qsizetype(content->size())));
    // CR LF to LF in place, in one pass; a CR elsewhere stays.
    qsizetype to = 0;
    const qsizetype size = text.size();
    QChar* characters = text.data();
    for (qsizetype from = 0; from < size; ++from) {
        if (characters[from] == u'\r' && from + 1 < size && characters[from + 1] == u'\n')
            continue;
        characters[to++] = characters[from];
    }
    text.truncate(to);
    if (!text.isEmpty() && !text.endsWith(u'\n')) {
        // A last line without its line end, or with a CR alone.
        if (text.endsWith(u'\r'))
            text.chop(1);
        text += u'\n';
    }
    return text;
}

std::optional<QStringList> LogFile::linesAfter(const QString& fileName, std::uint64_t offset, std::uint64_t& size) const
{
    const QString path = pathOf(fileName);
    QByteArray added;
    try {
        const platform::OwnFile file = ownFile(path);
        const std::optional<std::uint64_t> length = file.size();
        if (!length || *length <= offset)
            return std::nullopt;
        std::uint64_t at = 0;
        file.scan(maxFileBytes, [&](std::string_view piece) {
            if (at + piece.size() > offset) {
                const std::size_t skip = at < offset ? std::size_t(offset - at) : 0;
                added.append(piece.data() + skip, qsizetype(piece.size() - skip));
            }
            at += piece.size();
        });
        if (at <= offset)
            return std::nullopt;
        size = at;
    } catch (const platform::OwnFile::Failure& failure) {
        throw fileError(FailureText::FileStep::Read, path, failure);
    }
    QStringList lines = decode(added).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

std::uint64_t LogFile::write(const QString& fileName, QStringView text) const
{
    // Every line ends in CR LF, the last one too.
    const bool lineEndMissing = !text.isEmpty() && !text.endsWith(u'\n');
    LogEncoder& encoder = *encoder_;
    std::string piece;
    qsizetype at = 0;
    std::uint64_t length = 0;
    bool ended = false;
    constexpr qsizetype pieceUnits = 256 * 1024;
    const auto next = [&]() -> std::string_view {
        piece.clear();
        if (at < text.size()) {
            qsizetype units = std::min(pieceUnits, text.size() - at);
            // A character of two units stays in one piece.
            if (at + units < text.size() && QChar::isHighSurrogate(text.at(at + units - 1).unicode()))
                ++units;
            const QStringView part = text.mid(at, units);
            at += part.size();
            encoder.encode(part, piece);
        } else if (lineEndMissing && !ended) {
            ended = true;
            encoder.encode(u"\n", piece);
        }
        length += piece.size();
        return piece;
    };

    const QString path = pathOf(fileName);
    // Written beside the day's file and renamed over it, so a crash or a full disk leaves the
    // previous version whole.
    try {
        platform::FileReplacement(ownFile(path)).write(next);
    } catch (const platform::FileReplacement::Failure& failure) {
        throw std::runtime_error(FailureText::ofFile(path, failure).toStdString());
    }
    return length;
}

std::optional<std::uint64_t> LogFile::append(const QString& fileName, QStringView text,
                                             std::uint64_t expectedSize) const
{
    std::string bytes;
    encoder_->encode(text, bytes);
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        encoder_->encode(u"\n", bytes);
    const QString path = pathOf(fileName);
    try {
        if (!ownFile(path).append(bytes, expectedSize))
            return std::nullopt;
    } catch (const platform::OwnFile::Failure& failure) {
        throw fileError(FailureText::FileStep::Write, path, failure);
    }
    return expectedSize + bytes.size();
}

std::optional<std::uint64_t> LogFile::appendableSize(const QString& fileName) const
{
    const QString path = pathOf(fileName);
    // Looked at in pieces: a day's file of megabytes is not held in memory for this.
    std::uint64_t size = 0;
    bool bareLineFeed = false;
    char last = 0;
    char beforeLast = 0;
    try {
        ownFile(path).scan(maxFileBytes, [&](std::string_view piece) {
            // A line feed without its carriage return would become CR LF in a whole write.
            for (auto lf = piece.find('\n'); lf != std::string_view::npos && !bareLineFeed;
                 lf = piece.find('\n', lf + 1))
                bareLineFeed = (lf == 0 ? last : piece[lf - 1]) != '\r';
            beforeLast = piece.size() >= 2 ? piece[piece.size() - 2] : last;
            last = piece.back();
            size += piece.size();
        });
    } catch (const platform::OwnFile::Failure& failure) {
        throw fileError(FailureText::FileStep::Read, path, failure);
    }
    if (size == 0)
        return 0;
    if (bareLineFeed || beforeLast != '\r' || last != '\n')
        return std::nullopt;
    return size;
}

} // namespace tevrok
