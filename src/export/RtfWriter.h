#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tevrok {

class ExportTable;

// The "rtf" export, for word processors: the caption as a heading, then one table with the
// titles as its (repeated) head row, one row per data row and the footer row, on a landscape
// A4 page. The file is plain ASCII: every other character is a \uN escape, RTF's own
// characters \ { } are escaped and line breaks become \line.
class RtfWriter {
public:
    static void write(const ExportTable& table, QIODevice& device);
    static QByteArray escaped(const QString& text);
};

} // namespace tevrok
