#pragma once

class QIODevice;

namespace tevrok {

class ExportTable;

// The "txt" export: tab-separated fields, one line per row (see DelimitedText).
class TxtWriter {
public:
    static void write(const ExportTable& table, QIODevice& device);
};

} // namespace tevrok
