#pragma once

#include <QByteArray>

class QIODevice;

namespace tevrok {

class ExportTable;

// The "xls" export: an Excel 97-2003 workbook (BIFF8 records in an OLE2 compound file). Each
// sheet starts with the titles in bold; texts are Unicode, numbers are numbers, date-times are
// numbers in a date format, bits are booleans. The footer row follows the last data row. A
// sheet holds at most 65,536 rows; a longer list continues on further sheets, each again
// headed by the titles. The sheets are named after the table's caption.
class XlsWriter {
public:
    static constexpr int rowsPerSheet = 65536;
    static constexpr int dataRowsPerSheet = rowsPerSheet - 1;
    static constexpr int maxColumns = 256;
    static constexpr int maxTextLength = 32767;

    // Throws std::runtime_error for a table of more than 256 columns and when writing fails.
    // The file goes to the device as it is made; what is held meanwhile is the texts of the
    // workbook's shared strings, not the cells.
    static void write(const ExportTable& table, QIODevice& device);
    // The workbook stream itself, without the compound file around it.
    static QByteArray workbookStream(const ExportTable& table);
};

} // namespace tevrok
