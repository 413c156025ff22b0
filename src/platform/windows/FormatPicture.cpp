#include "platform/windows/FormatPicture.h"

#include <algorithm>

namespace tevrok::platform {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The Qt code for a run of one Windows code letter; nullptr for a letter that is not one.
// Windows reads longer runs than it defines as the longest form.
const char* qtCodeFor(char letter, std::size_t run)
{
    switch (letter) {
    case 'd': {
        static const char* const day[] = {"d", "dd", "ddd", "dddd"};
        return day[std::min<std::size_t>(run, 4) - 1];
    }
    case 'M': {
        static const char* const month[] = {"M", "MM", "MMM", "MMMM"};
        return month[std::min<std::size_t>(run, 4) - 1];
    }
    case 'y':
        // Windows "y" is the year of the century without a leading zero; Qt's nearest is "yy".
        return run <= 2 ? "yy" : "yyyy";
    case 'g':
        return "";
    case 'h':
        return run == 1 ? "h" : "hh";
    case 'H':
        return run == 1 ? "H" : "HH";
    case 'm':
        return run == 1 ? "m" : "mm";
    case 's':
        return run == 1 ? "s" : "ss";
    case 't':
        // Windows "t" is the first letter of the AM/PM designator; Qt has the whole one only.
        return run == 1 ? "A" : "AP";
    default:
        return nullptr;
    }
}

} // namespace

std::string FormatPicture::toQt(std::string_view picture)
{
    std::string qt;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'') {
            // A quoted literal, where '' stands for one quote; Qt reads it the same way.
            std::size_t end = i + 1;
            while (end < picture.size()) {
                if (picture[end] == '\'' && end + 1 < picture.size() && picture[end + 1] == '\'')
                    end += 2;
                else if (picture[end] == '\'')
                    break;
                else
                    ++end;
            }
            qt.append(picture.substr(i, std::min(end + 1, picture.size()) - i));
            if (end >= picture.size())
                qt += '\''; // close a literal the picture left open
            i = end + 1;
            continue;
        }
        if (!isAsciiLetter(c)) {
            qt += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        if (const char* code = qtCodeFor(c, run)) {
            qt += code;
        } else {
            // Appended piece by piece: GCC 12 at -O3 takes "'" + std::string(run, c) for an
            // overlapping copy and fails the build with a false -Werror=restrict.
            qt += '\'';
            qt.append(run, c);
            qt += '\'';
        }
        i += run;
        // The blank that set the left-out era apart goes with it.
        if (c == 'g' && i < picture.size() && picture[i] == ' ')
            ++i;
    }
    return qt;
}

} // namespace tevrok::platform
