#include "reporting/ReadingReport.h"

#include "data/TableDefinitions.h"

#include <stdexcept>

namespace tevrok {

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

ReadingReport::ReadingReport(const QString& reading, const QString& stationNo, const QDateTime& readTime,
                             const QString& timeSeparator)
{
    if (!readTime.isValid())
        throw std::invalid_argument(
            QStringLiteral("平台编号 %1 的读数没有抄表日期，未发送").arg(stationNo).toStdString());
    const std::optional<QString> number = jsonNumber(reading);
    if (!number)
        throw std::invalid_argument(QStringLiteral("平台编号 %1 的读数“%2”不是数字，未发送")
                                        .arg(stationNo, shownReading(reading))
                                        .toStdString());
    // The send log records the reading as sent; one that its column cannot hold whole is not sent.
    const int longest = TableDefinitions::sendLog().column(QStringLiteral("volume"))->width;
    if (number->size() > longest)
        throw std::invalid_argument(
            QStringLiteral("平台编号 %1 的读数超过 %2 个字符，未发送").arg(stationNo).arg(longest).toStdString());
    volume_ = *number;
    text_ = QStringLiteral("{\"volume\": ") + volume_ + QStringLiteral(",\"stationNo\": \"") +
            jsonStringContents(stationNo) + QStringLiteral("\",\"readTime\": \"") +
            dateTimeText(readTime, timeSeparator) + QStringLiteral("\"}");
}

bool ReadingReport::hasReading(const QString& reading)
{
    return !reading.trimmed().isEmpty();
}

std::optional<QString> ReadingReport::jsonNumber(const QString& reading)
{
    qsizetype begin = 0;
    qsizetype end = reading.size();
    while (begin < end && reading.at(begin) == u' ')
        ++begin;
    while (end > begin && reading.at(end - 1) == u' ')
        --end;
    const auto isDigit = [&](qsizetype at) { return at < end && reading.at(at) >= u'0' && reading.at(at) <= u'9'; };
    const auto digitsFrom = [&](qsizetype at) {
        while (isDigit(at))
            ++at;
        return at;
    };

    qsizetype at = begin;
    const bool negative = at < end && reading.at(at) == u'-';
    if (negative)
        ++at;
    qsizetype wholeBegin = at;
    const qsizetype wholeEnd = digitsFrom(at);
    at = wholeEnd;
    qsizetype fractionBegin = at;
    if (at < end && reading.at(at) == u'.') {
        at = digitsFrom(at + 1);
        if (at == fractionBegin + 1)
            return std::nullopt; // "7." or "."
    }
    const qsizetype fractionEnd = at;
    if (wholeBegin == wholeEnd && fractionBegin == fractionEnd)
        return std::nullopt; // no digits at all
    if (at < end && (reading.at(at) == u'e' || reading.at(at) == u'E')) {
        ++at;
        if (at < end && (reading.at(at) == u'+' || reading.at(at) == u'-'))
            ++at;
        const qsizetype exponentDigits = at;
        at = digitsFrom(at);
        if (at == exponentDigits)
            return std::nullopt;
    }
    if (at != end)
        return std::nullopt;

    while (wholeEnd - wholeBegin > 1 && reading.at(wholeBegin) == u'0')
        ++wholeBegin;
    QString number;
    number.reserve(end - begin + 1);
    if (negative)
        number += u'-';
    if (wholeBegin == wholeEnd)
        number += u'0'; // ".5"
    else
        number += reading.mid(wholeBegin, wholeEnd - wholeBegin);
    number += reading.mid(fractionBegin, end - fractionBegin);
    return number;
}

QString ReadingReport::shownReading(const QString& reading)
{
    constexpr qsizetype shown = 40;
    return reading.size() <= shown ? reading : reading.left(shown) + QStringLiteral("…");
}

QString ReadingReport::dateTimeText(const QDateTime& at, const QString& timeSeparator)
{
    // Built from the parts rather than with a format string, so that a separator holding a
    // format letter or a quote cannot change the meaning of the pattern.
    const QDate date = at.date();
    const QTime time = at.time();
    return QStringLiteral("%1-%2-%3 ")
               .arg(date.year(), 4, 10, QLatin1Char('0'))
               .arg(twoDigits(date.month()), twoDigits(date.day())) +
           twoDigits(time.hour()) + timeSeparator + twoDigits(time.minute()) + timeSeparator + twoDigits(time.second());
}

QString ReadingReport::jsonStringContents(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            escaped += QStringLiteral("\\\"");
            break;
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\b':
            escaped += QStringLiteral("\\b");
            break;
        case u'\f':
            escaped += QStringLiteral("\\f");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    return escaped;
}

} // namespace tevrok
