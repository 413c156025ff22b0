#include "export/CsvWriter.h"

#include "export/DelimitedText.h"

namespace tevrok {

void CsvWriter::write(const ExportTable& table, QIODevice& device)
{
    DelimitedText::write(table, device, ',');
}

} // namespace tevrok
