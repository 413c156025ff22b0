/*
 * Writes a table as delimited text with a comma between fields.
 */
#include "register/CsvWriter.h"

#include "register/DelimitedText.h"

namespace tevrok {

void CsvWriter::write(const ExportTable& table, QIODevice& device)
{
    DelimitedText::write(table, device, u',');
}

} // namespace tevrok
