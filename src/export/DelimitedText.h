#pragma once

class QIODevice;

namespace tevrok {

class ExportTable;

// Rows of fields split by a delimiter, as the text and CSV exports write them (RFC 4180):
// UTF-8 with a byte-order mark so that spreadsheet programs recognise the Chinese text, one
// line per row ending in CR LF, the titles first and the footer last. A field holding the
// delimiter, a double quote or a line break is put in double quotes, its quotes doubled.
class DelimitedText {
public:
    // delimiter: an ASCII character other than the double quote, CR and LF.
    static void write(const ExportTable& table, QIODevice& device, char delimiter);
};

} // namespace tevrok
