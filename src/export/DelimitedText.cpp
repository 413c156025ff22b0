#include "export/DelimitedText.h"

#include "export/ExportStream.h"
#include "export/ExportTable.h"

namespace tevrok {

namespace {

bool needsQuotes(QStringView text, QChar delimiter)
{
    for (const QChar c : text)
        if (c == delimiter || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

} // namespace

QString DelimitedText::field(const QString& text, QChar delimiter)
{
    if (!needsQuotes(text, delimiter))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void DelimitedText::write(const ExportTable& table, QIODevice& device, QChar delimiter)
{
    ExportStream out(device);
    out << QByteArray("\xEF\xBB\xBF");
    const int columns = table.columnCount();
    QString line;
    const auto writeLine = [&](auto&& textOf) {
        line.clear();
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                line += delimiter;
            line += field(textOf(column), delimiter);
        }
        line += QStringLiteral("\r\n");
        out << line;
    };
    writeLine([&](int column) { return table.columnTitle(column); });
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        // Each cell goes straight into the line; only one that needs quotes is taken out again.
        line.resize(0);
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                line += delimiter;
            const qsizetype start = line.size();
            table.appendCellText(row, column, line);
            const QStringView cell = QStringView(line).mid(start);
            if (needsQuotes(cell, delimiter)) {
                const QString quoted = field(cell.toString(), delimiter);
                line.truncate(start);
                line += quoted;
            }
        }
        line += QStringLiteral("\r\n");
        out << line;
    }
    writeLine([&](int column) { return ExportTable::text(table.footerValue(column)); });
    out.flush();
}

} // namespace tevrok
