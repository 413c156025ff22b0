#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace tevrok {

// The text of a byte count in the update's progress display. The count is divided by 1024 and
// rounded to the nearest whole number, halves to the even neighbour: up to 1000 that number is
// shown as "<n> KB"; above it the rounded number (not the raw count) divided by 1024 is shown
// with two decimals as "<x.xx> MB", written with the user's decimal separator. So 1001 KB
// already reads "0.98 MB".
QString FormatByteCount(std::int32_t bytes, QChar decimalSeparator = QLatin1Char('.'));

} // namespace tevrok
