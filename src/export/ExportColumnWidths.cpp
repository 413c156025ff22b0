#include "export/ExportColumnWidths.h"

#include "export/ExportTable.h"

#include <algorithm>

namespace tevrok {

namespace {

bool isWide(char32_t c)
{
    // East Asian wide and full-width ranges; enough for the program's Chinese texts.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

int ExportColumnWidths::of(const QString& text)
{
    int widest = 0;
    int line = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < length && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        if (c == U'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        line += isWide(c) ? 2 : 1;
        if (line >= maximum)
            return maximum;
    }
    return std::max(widest, line);
}

Vector<int> ExportColumnWidths::measure(const ExportTable& table)
{
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    Vector<int> widths(columns, minimum);
    int open = 0;
    for (int column = 0; column < columns; ++column) {
        widths[column] = std::max(widths[column], of(table.columnTitle(column)));
        if (widths[column] < maximum)
            ++open;
    }
    // Row by row, as a table keeps its cells; a column as wide as the limit is read no further.
    QString cell;
    for (int row = 0; row < rows && open > 0; ++row) {
        for (int column = 0; column < columns; ++column) {
            int& width = widths[column];
            if (width >= maximum)
                continue;
            cell.resize(0);
            table.appendCellText(row, column, cell);
            width = std::max(width, of(cell));
            if (width >= maximum)
                --open;
        }
    }
    for (int& width : widths)
        width = std::min(width, maximum);
    return widths;
}

} // namespace tevrok
