#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tevrok {

// The JSON document that reports one reading to the platform, for example
//   {"volume": 356,"stationNo": "208","readTime": "2023-12-01 08:30:15"}
// It is joined from fixed pieces rather than written by a JSON writer, so that its bytes stay
// exactly what the platform has always received: one blank after each colon but none after
// the commas, no other keys, no line break. The same text is logged, posted and stored in the
// send log.
class ReadingReport {
public:
    // reading: the text of the reading zs as the data set gives it (an integer's digits). It
    // goes in unquoted as a JSON number (see numberText()), so anything but a whole number (see
    // isWholeNumber()) throws std::invalid_argument naming the platform number: a text such as
    // 1,"x":"y" would add keys of its own, and inf or 0x1F would not be JSON. A number of more
    // than maxDigits digits throws as well: the platform reads it as a 64-bit integer. The
    // caller refuses an empty one first with a message of its own (see hasReading()).
    // stationNo: the platform number, put between quotes and escaped where JSON requires it.
    // readTime: the reading's local date-time; an invalid one throws std::invalid_argument.
    // timeSeparator: the user's time separator as the program read it at start.
    ReadingReport(const QString& reading, const QString& stationNo, const QDateTime& readTime,
                  const QString& timeSeparator = QStringLiteral(":"));

    // The most digits a reading may have: every such number fits a signed 64-bit integer.
    static constexpr int maxDigits = 18;

    const QString& text() const { return text_; }
    // The reading as the document carries it, which the send log records as well.
    const QString& volume() const { return volume_; }
    // The request body: the text as UTF-8, without a byte-order mark.
    QByteArray body() const { return text_.toUtf8(); }

    // Whether a reading text can be sent: a NULL or blank reading would leave nothing between
    // "volume": and the comma.
    static bool hasReading(const QString& reading);
    // An optional minus sign and one or more ASCII digits, nothing else (no blanks, no plus
    // sign, no other digits of Unicode). A run of digits of any length passes as it stands.
    static bool isWholeNumber(const QString& reading);
    // A whole number as a JSON number: leading zeros dropped ("007" is 7, "-007" is -7, "-0"
    // is 0), since JSON allows none.
    static QString numberText(const QString& wholeNumber);
    // "yyyy-MM-dd HH<sep>mm<sep>ss", 24-hour, with leading zeros and no fraction of a second.
    static QString dateTimeText(const QDateTime& at, const QString& timeSeparator = QStringLiteral(":"));
    // The characters of a JSON string's contents: ordinary text is unchanged; '"', '\' and the
    // control characters U+0000..U+001F are escaped (\" \\ \b \f \n \r \t, otherwise \u00XX).
    static QString jsonStringContents(const QString& value);

private:
    QString text_;
    QString volume_;
};

} // namespace tevrok
