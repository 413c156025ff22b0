#include "export/StoredDateTime.h"

namespace tevrok {

namespace {

// The number of count digits at from, or -1 when one of them is no ASCII digit.
int digits(QStringView text, qsizetype from, int count)
{
    int number = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

} // namespace

bool StoredDateTime::parse(QStringView text, QDate& date, QTime& time)
{
    constexpr qsizetype length = 19; // "YYYY-MM-DD HH:MM:SS"
    if (text.size() != length || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' || text[13] != u':' ||
        text[16] != u':')
        return false;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    const QDate readDate(year, month, day);
    const QTime readTime(hour, minute, second);
    if (!readDate.isValid() || !readTime.isValid())
        return false;
    date = readDate;
    time = readTime;
    return true;
}

QDateTime StoredDateTime::parse(QStringView text)
{
    QDate date;
    QTime time;
    if (!parse(text, date, time))
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace tevrok
