#pragma once

class QIODevice;

namespace tevrok {

class ExportTable;

// The "csv" export: comma-separated values with RFC 4180 quoting (see DelimitedText).
class CsvWriter {
public:
    static void write(const ExportTable& table, QIODevice& device);
};

} // namespace tevrok
