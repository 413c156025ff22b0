#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Reads an export file back with read_export.py (Python's csv and html.parser modules,
// Debian's python3-xlrd, a strict RTF tokenizer) and returns what it found. A file that does
// not parse throws std::runtime_error with the reader's message.
class ExportReader {
public:
    // format: "xls", "txt", "csv", "htm" or "rtf".
    static QJsonObject read(const QString& format, const QString& path);
    // The rows of the first sheet of what read() found in a workbook.
    static QJsonArray firstSheetRows(const QJsonObject& read);
};
