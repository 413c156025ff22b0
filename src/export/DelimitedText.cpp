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

// Puts the field that starts at start and runs to the end of line in double quotes, its quotes
// doubled, when it needs them; in place, without a string of its own.
void quoteFieldAtEnd(QString& line, qsizetype start, QChar delimiter)
{
    const qsizetype end = line.size();
    qsizetype quotes = 0;
    bool needed = false;
    for (const QChar* c = line.constData() + start; c != line.constData() + end; ++c) {
        if (*c == u'"') {
            ++quotes;
            needed = true;
        } else if (*c == delimiter || *c == u'\r' || *c == u'\n') {
            needed = true;
        }
    }
    if (!needed)
        return;
    line.resize(end + quotes + 2);
    QChar* data = line.data();
    qsizetype to = end + quotes + 2;
    data[--to] = u'"';
    for (qsizetype from = end; from-- > start;) {
        data[--to] = data[from];
        if (data[from] == u'"')
            data[--to] = u'"';
    }
    data[--to] = u'"';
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
        // Each cell goes straight into the line and is quoted there when it needs it.
        line.resize(0);
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                line += delimiter;
            const qsizetype start = line.size();
            table.appendCellText(row, column, line);
            quoteFieldAtEnd(line, start, delimiter);
        }
        line += QStringLiteral("\r\n");
        out << line;
    }
    writeLine([&](int column) { return ExportTable::text(table.footerValue(column)); });
    out.flush();
}

} // namespace tevrok
