#include "export/TxtWriter.h"

#include "export/DelimitedText.h"

namespace tevrok {

void TxtWriter::write(const ExportTable& table, QIODevice& device)
{
    DelimitedText::write(table, device, '\t');
}

} // namespace tevrok
