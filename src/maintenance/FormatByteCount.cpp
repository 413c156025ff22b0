#include "maintenance/FormatByteCount.h"

#include <charconv>
#include <cmath>

namespace tevrok {

QString FormatByteCount(std::int32_t bytes, QChar decimalSeparator)
{
    // std::nearbyint rounds in the current rounding mode, which is round-half-to-even unless
    // someone changed it; the program never does.
    const double kilobytes = std::nearbyint(static_cast<double>(bytes) / 1024.0);
    if (kilobytes <= 1000.0)
        return QStringLiteral("%1 KB").arg(static_cast<long long>(kilobytes));
    // std::to_chars rounds the exact binary value as %.2f does, and never looks at the C
    // locale (which Qt sets from the environment), so its point is always '.'.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, kilobytes / 1024.0, std::chars_format::fixed, 2);
    QString result = QString::fromLatin1(text, static_cast<qsizetype>(written.ptr - text));
    result.replace(QLatin1Char('.'), decimalSeparator);
    return result + QStringLiteral(" MB");
}

} // namespace tevrok
