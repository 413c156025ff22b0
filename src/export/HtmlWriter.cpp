#include "export/HtmlWriter.h"

#include "export/ExportStream.h"
#include "export/ExportTable.h"

namespace tevrok {

QString HtmlWriter::escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        case u'\r':
            // A parser turns a raw CR LF into LF; the reference keeps the CR.
            out += QStringLiteral("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

void HtmlWriter::write(const ExportTable& table, QIODevice& device)
{
    ExportStream out(device);
    out << "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" << escaped(table.caption())
        << "</title>\r\n<style>\r\n"
           "table { border-collapse: collapse; }\r\n"
           "th, td { border: 1px solid #808080; padding: 2px 4px; white-space: pre-wrap; }\r\n"
           "tfoot td { font-weight: bold; }\r\n"
           "</style>\r\n</head>\r\n<body>\r\n<table>\r\n<thead>\r\n<tr>";
    const int columns = table.columnCount();
    for (int column = 0; column < columns; ++column)
        out << "<th>" << escaped(table.columnTitle(column)) << "</th>";
    out << "</tr>\r\n</thead>\r\n<tbody>\r\n";
    QString line;
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        line = QStringLiteral("<tr>");
        for (int column = 0; column < columns; ++column)
            line += QStringLiteral("<td>") + escaped(table.cellText(row, column)) + QStringLiteral("</td>");
        line += QStringLiteral("</tr>\r\n");
        out << line;
    }
    out << "</tbody>\r\n<tfoot>\r\n<tr>";
    for (int column = 0; column < columns; ++column)
        out << "<td>" << escaped(ExportTable::text(table.footerValue(column))) << "</td>";
    out << "</tr>\r\n</tfoot>\r\n</table>\r\n</body>\r\n</html>\r\n";
    out.flush();
}

} // namespace tevrok
