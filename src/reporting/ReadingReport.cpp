#include "reporting/ReadingReport.h"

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
            QStringLiteral("The reading of platform number %1 has no reading date").arg(stationNo).toStdString());
    if (!isWholeNumber(reading))
        throw std::invalid_argument(QStringLiteral("平台编号 %1 的读数不是整数，未发送").arg(stationNo).toStdString());
    volume_ = numberText(reading);
    if (volume_.size() - (volume_.startsWith(u'-') ? 1 : 0) > maxDigits)
        throw std::invalid_argument(
            QStringLiteral("平台编号 %1 的读数超过 %2 位，未发送").arg(stationNo).arg(maxDigits).toStdString());
    text_ = QStringLiteral("{\"volume\": ") + volume_ + QStringLiteral(",\"stationNo\": \"") +
            jsonStringContents(stationNo) + QStringLiteral("\",\"readTime\": \"") +
            dateTimeText(readTime, timeSeparator) + QStringLiteral("\"}");
}

bool ReadingReport::hasReading(const QString& reading)
{
    return !reading.trimmed().isEmpty();
}

bool ReadingReport::isWholeNumber(const QString& reading)
{
    const qsizetype first = reading.startsWith(u'-') ? 1 : 0;
    if (reading.size() == first)
        return false;
    for (qsizetype i = first; i < reading.size(); ++i)
        if (reading.at(i) < u'0' || reading.at(i) > u'9')
            return false;
    return true;
}

QString ReadingReport::numberText(const QString& wholeNumber)
{
    const bool negative = wholeNumber.startsWith(u'-');
    qsizetype first = negative ? 1 : 0;
    while (first + 1 < wholeNumber.size() && wholeNumber.at(first) == u'0')
        ++first;
    const QString digits = wholeNumber.mid(first);
    return negative && digits != QLatin1String("0") ? u'-' + digits : digits;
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
