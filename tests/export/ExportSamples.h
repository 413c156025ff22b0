#pragma once

#include "export/ListExportTable.h"

#include <QString>
#include <QStringList>

namespace tevrok {

// The tables the export tests write: the writers' tests read them back, and the comparison of
// the Windows build with the Linux build writes them with both (tevrok_export_samples).
class ExportSamples {
public:
    // Everything a format has to escape, quote or encode in one value.
    static const QString hostile;
    // Outside the Basic Multilingual Plane: surrogate pairs in UTF-16.
    static const QString beyondBmp;
    static const QStringList titles;

    // Three rows of every kind of value (numbers, texts, dates, booleans, nothing) and a footer.
    static ListExportTable table();
    // dataRows rows of a send log, numbered from 1, one second apart, and a footer.
    static ListExportTable sendLog(int dataRows);

    // Writes table() in every format and sendLog(65535), which needs a second sheet, as
    // sample.xls, sample.txt, ... and sheets.xls into folder.
    static void writeAll(const QString& folder);
};

} // namespace tevrok
