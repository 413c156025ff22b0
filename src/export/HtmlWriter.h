#pragma once

#include <QString>

class QIODevice;

namespace tevrok {

class ExportTable;

// The "htm" export: a UTF-8 HTML document with one table, the titles as its head row, one row
// per data row and the footer as its foot row. Every text is escaped; line breaks and tabs
// in a value are kept and shown as they are.
class HtmlWriter {
public:
    static void write(const ExportTable& table, QIODevice& device);
    static QString escaped(const QString& text);
};

} // namespace tevrok
