#include "export/ExportFormat.h"

#include "export/CsvWriter.h"
#include "export/HtmlWriter.h"
#include "export/RtfWriter.h"
#include "export/TxtWriter.h"
#include "export/XlsWriter.h"

namespace tevrok {

namespace {

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

QStringList ExportFormat::filterEntries()
{
    return {
        QStringLiteral("Excel 文档 (*.xls)"),
        QStringLiteral("Text files (*.txt)"),
        QStringLiteral("Comma separated values (*.csv)"),
        QStringLiteral("HTML file (*.htm)"),
        QStringLiteral("Word 文档 (*.rtf)"),
    };
}

QString ExportFormat::filter()
{
    return filterEntries().join(QStringLiteral(";;"));
}

ExportFormat::Type ExportFormat::fromFilterEntry(const QString& entry)
{
    const qsizetype index = filterEntries().indexOf(entry);
    return index < 0 ? Xls : static_cast<Type>(index);
}

QString ExportFormat::extension(Type type)
{
    switch (type) {
    case Xls:
        return QStringLiteral("xls");
    case Txt:
        return QStringLiteral("txt");
    case Csv:
        return QStringLiteral("csv");
    case Htm:
        return QStringLiteral("htm");
    case Rtf:
        return QStringLiteral("rtf");
    }
    return QStringLiteral("xls");
}

QString ExportFormat::withExtension(const QString& fileName, Type type)
{
    const QString ext = extension(type);
    const QString last = fileName.right(3);
    bool same = last.size() == ext.size();
    for (qsizetype i = 0; same && i < ext.size(); ++i)
        same = asciiLower(last.at(i).unicode()) == ext.at(i).unicode();
    return same ? fileName : fileName + u'.' + ext;
}

void ExportFormat::write(Type type, const ExportTable& table, QIODevice& device)
{
    switch (type) {
    case Xls:
        XlsWriter::write(table, device);
        return;
    case Txt:
        TxtWriter::write(table, device);
        return;
    case Csv:
        CsvWriter::write(table, device);
        return;
    case Htm:
        HtmlWriter::write(table, device);
        return;
    case Rtf:
        RtfWriter::write(table, device);
        return;
    }
}

} // namespace tevrok
