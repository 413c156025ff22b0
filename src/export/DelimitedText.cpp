#include "export/DelimitedText.h"

#include "export/ExportStream.h"
#include "export/ExportTable.h"

#include "qtcompat/ByteView.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tevrok {

namespace {

// Eight bytes at a time: the high bit of each byte of the result is set where the byte of
// word equals the byte of pattern (each byte the same), and, above such a byte, maybe elsewhere
// too; with no such byte it is 0.
std::uint64_t equalBytes(std::uint64_t word, std::uint64_t pattern)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const std::uint64_t zeroWhereEqual = word ^ pattern;
    return (zeroWhereEqual - ones) & ~zeroWhereEqual & highs;
}

class QuoteCheck {
public:
    explicit QuoteCheck(char delimiter)
        : delimiter_(delimiter), delimiters_(0x0101010101010101 * std::uint8_t(delimiter))
    {
    }

    // Whether a field holds the delimiter, a double quote or a line break. The bytes that call
    // for quotes are ASCII, which never occurs inside a character of several bytes in UTF-8.
    bool needsQuotes(ByteView field) const
    {
        const char* from = field.data();
        const qsizetype size = field.size();
        if (size >= 8) {
            // Whole words, then the last eight bytes, which may overlap the word before.
            const char* const lastWord = from + size - 8;
            for (; from < lastWord; from += 8)
                if (found(word(from)))
                    return true;
            return found(word(lastWord));
        }
        if (size >= 4) {
            // Two halves of four bytes, which may overlap.
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            std::memcpy(&first, from, sizeof first);
            std::memcpy(&last, from + size - 4, sizeof last);
            return found(std::uint64_t(first) | std::uint64_t(last) << 32);
        }
        for (const char c : field)
            if (c == delimiter_ || c == '"' || c == '\r' || c == '\n')
                return true;
        return false;
    }

    char delimiter() const { return delimiter_; }

private:
    static std::uint64_t word(const char* at)
    {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, at, sizeof bytes);
        return bytes;
    }

    bool found(std::uint64_t bytes) const
    {
        constexpr std::uint64_t ones = 0x0101010101010101;
        return (equalBytes(bytes, delimiters_) | equalBytes(bytes, ones * '"') | equalBytes(bytes, ones * '\r') |
                equalBytes(bytes, ones * '\n')) != 0;
    }

    char delimiter_;
    std::uint64_t delimiters_;
};

// Writes field at to, after the delimiter unless it is the first, in double quotes with its
// quotes doubled when it needs them; returns the end of what it wrote, at most 3 + 2 *
// field.size() bytes.
char* putField(char* to, ByteView field, const QuoteCheck& check, bool first)
{
    if (!first)
        *to++ = check.delimiter();
    if (!check.needsQuotes(field)) {
        std::memcpy(to, field.data(), std::size_t(field.size()));
        return to + field.size();
    }
    *to++ = '"';
    // The runs between the quotes are copied whole.
    const char* from = field.data();
    const char* const end = from + field.size();
    while (const char* quote = static_cast<const char*>(std::memchr(from, '"', std::size_t(end - from)))) {
        std::memcpy(to, from, std::size_t(quote + 1 - from));
        to += quote + 1 - from;
        *to++ = '"';
        from = quote + 1;
    }
    std::memcpy(to, from, std::size_t(end - from));
    to += end - from;
    *to++ = '"';
    return to;
}

} // namespace

void DelimitedText::write(const ExportTable& table, QIODevice& device, char delimiter)
{
    ExportStream out(device);
    out << "\xEF\xBB\xBF";
    const QuoteCheck check(delimiter);
    const auto columns = std::size_t(std::max(0, table.columnCount()));
    std::vector<ByteView> fields(columns);
    std::vector<QByteArray> scratch(columns);
    // Each line is made in UTF-8 in the stream's buffer, each field quoted as it is put there.
    const auto writeLine = [&] {
        qsizetype room = 2;
        for (const ByteView field : fields)
            room += 3 + 2 * field.size();
        char* to = out.room(room);
        for (std::size_t column = 0; column < columns; ++column)
            to = putField(to, fields[column], check, column == 0);
        *to++ = '\r';
        *to++ = '\n';
        out.commit(to);
    };
    const auto writeTexts = [&](auto&& textOf) {
        for (std::size_t column = 0; column < columns; ++column) {
            scratch[column].resize(0);
            ExportStream::appendUtf8(scratch[column], textOf(int(column)));
            fields[column] = scratch[column];
        }
        writeLine();
    };
    writeTexts([&](int column) { return table.columnTitle(column); });
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        table.rowUtf8(row, fields.data(), scratch.data());
        writeLine();
    }
    writeTexts([&](int column) { return ExportTable::text(table.footerValue(column)); });
    out.flush();
}

} // namespace tevrok
