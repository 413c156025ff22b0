#include "export/RtfWriter.h"

#include "export/ExportColumnWidths.h"
#include "export/ExportStream.h"
#include "export/ExportTable.h"

#include <cstdint>

namespace tevrok {

namespace {

// Twips per character unit of the 10-point table text, plus the cell's inner margins.
constexpr int twipsPerUnit = 105;
constexpr int cellPadding = 2 * 60;

QByteArray rowDefinition(const Vector<int>& widths, bool header)
{
    QByteArray definition = "\\trowd\\trgaph60\\trleft0";
    if (header)
        definition += "\\trhdr";
    int right = 0;
    for (const int width : widths) {
        right += width * twipsPerUnit + cellPadding;
        definition += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                      "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx";
        definition += QByteArray::number(right);
    }
    definition += "\r\n";
    return definition;
}

} // namespace

QByteArray RtfWriter::escaped(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\':
            out += "\\\\";
            break;
        case u'{':
            out += "\\{";
            break;
        case u'}':
            out += "\\}";
            break;
        case u'\t':
            out += "\\tab ";
            break;
        case u'\r':
            if (i + 1 < length && text.at(i + 1) == u'\n')
                ++i;
            out += "\\line ";
            break;
        case u'\n':
            out += "\\line ";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else {
                // \u takes a signed 16-bit number; a character beyond the BMP is its two
                // UTF-16 code units. "?" is the one-character fallback of \uc1 for old readers.
                out += "\\u";
                out += QByteArray::number(static_cast<int>(static_cast<std::int16_t>(c)));
                out += '?';
            }
        }
    }
    return out;
}

void RtfWriter::write(const ExportTable& table, QIODevice& device)
{
    ExportStream out(device);
    out << "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1\r\n"
           "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n"
           "\\paperw16838\\paperh11906\\landscape\\margl720\\margr720\\margt720\\margb720\r\n"
           "\\pard\\plain\\f0\\fs28\\b "
        << escaped(table.caption()) << "\\b0\\par\r\n";

    const auto widths = ExportColumnWidths::measure(table);
    const QByteArray header = rowDefinition(widths, true);
    const QByteArray body = rowDefinition(widths, false);
    const int columns = table.columnCount();
    QByteArray line;
    const auto writeRow = [&](const QByteArray& definition, bool bold, auto&& textOf) {
        line = definition;
        line += "\\pard\\intbl\\plain\\f0\\fs20";
        line += bold ? "\\b " : " ";
        for (int column = 0; column < columns; ++column) {
            line += escaped(textOf(column));
            line += "\\cell ";
        }
        line += bold ? "\\b0\\row\r\n" : "\\row\r\n";
        out << line;
    };
    writeRow(header, true, [&](int column) { return table.columnTitle(column); });
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row)
        writeRow(body, false, [&](int column) { return table.cellText(row, column); });
    writeRow(body, true, [&](int column) { return ExportTable::text(table.footerValue(column)); });
    out << "\\pard\\par\r\n}\r\n";
    out.flush();
}

} // namespace tevrok
