#pragma once

#include <QDateTime>
#include <QStringView>

namespace tevrok {

// The date-times SQLite keeps as text, "YYYY-MM-DD HH:MM:SS" in local time. An export shows
// them as they are stored, so the text is read as a wall-clock value without asking the system
// for the local time zone (which costs a look at its zone file on every conversion): the
// result carries the date and time of the text, marked UTC so that no conversion touches them.
namespace StoredDateTime {

// The date-time of a text in exactly that form with a real date and time; invalid otherwise.
QDateTime parse(QStringView text);
// The same date and time on their own: false, with both left alone, for any other text.
bool parse(QStringView text, QDate& date, QTime& time);

} // namespace StoredDateTime

} // namespace tevrok
