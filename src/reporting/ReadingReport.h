#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tevrok {

// The JSON document that reports one reading to the platform, for example
//   {"volume": 356,"stationNo": "208","readTime": "2023-12-01 08:30:15"}
// It is joined from fixed pieces rather than written by a JSON writer, so that its bytes stay
// exactly what the platform has always received: one blank after each colon but none after
// the commas, no other keys, no line break. The same text is logged, posted and stored in the
// send log.
class ReadingReport {
public:
    // reading: the text of the reading zs as the data set gives it: an integer's digits, a
    // decimal's digits as the server writes them ("7.50"). It goes in unquoted as the JSON number
    // jsonNumber() makes of it; a text that is no number then throws std::invalid_argument
    // naming the platform number and the reading (a text such as 1,"x":"y" would add keys of its
    // own, and 7,5, inf or 0x1F would not be JSON), and so does a number longer than the send
    // log's volume column, which could not record what was sent. The caller refuses an empty
    // one first with a message of its own (see hasReading()).
    // stationNo: the platform number, put between quotes and escaped where JSON requires it.
    // readTime: the reading's local date-time; an invalid one throws std::invalid_argument.
    // timeSeparator: the user's time separator as the program read it at start.
    ReadingReport(const QString& reading, const QString& stationNo, const QDateTime& readTime,
                  const QString& timeSeparator = QStringLiteral(":"));

    const QString& text() const { return text_; }
    // The reading as the document carries it, which the send log records as well.
    const QString& volume() const { return volume_; }
    // The request body: the text as UTF-8, without a byte-order mark.
    QByteArray body() const { return text_.toUtf8(); }

    // Whether a reading text can be sent: a NULL or blank reading would leave nothing between
    // "volume": and the comma.
    static bool hasReading(const QString& reading);
    // The reading as a JSON number, or nothing when it is none. The leading zeros of its whole
    // part are dropped, since JSON allows none ("007.50" is 7.50, "-007" is -7, ".5" is 0.5); its
    // other characters stay as they are: no rounding, the fraction's trailing zeros and an
    // exponent kept ("1.5E+03"), the sign of "-0" too. Blanks before and after it are dropped (a
    // fixed-width char column pads with them); anything else is no number: a blank or a grouping
    // comma inside it, a decimal comma, a plus sign, a point without digits after it, other
    // digits of Unicode, inf, nan, hexadecimal.
    static std::optional<QString> jsonNumber(const QString& reading);
    // "yyyy-MM-dd HH<sep>mm<sep>ss", 24-hour, with leading zeros and no fraction of a second.
    static QString dateTimeText(const QDateTime& at, const QString& timeSeparator = QStringLiteral(":"));
    // The characters of a JSON string's contents: ordinary text is unchanged; '"', '\' and the
    // control characters U+0000..U+001F are escaped (\" \\ \b \f \n \r \t, otherwise \u00XX).
    static QString jsonStringContents(const QString& value);

private:
    // The reading as the refusal names it: its first 40 characters.
    static QString shownReading(const QString& reading);

    QString text_;
    QString volume_;
};

} // namespace tevrok
