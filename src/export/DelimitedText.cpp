#include "export/DelimitedText.h"

#include "export/ExportStream.h"
#include "export/ExportTable.h"

namespace tevrok {

QString DelimitedText::field(const QString& text, QChar delimiter)
{
    bool quote = false;
    for (const QChar c : text) {
        if (c == delimiter || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote)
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
    for (int row = 0; row < rows; ++row)
        writeLine([&](int column) { return table.cellText(row, column); });
    writeLine([&](int column) { return ExportTable::text(table.footerValue(column)); });
    out.flush();
}

} // namespace tevrok
