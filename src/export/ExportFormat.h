#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace tevrok {

class ExportTable;

// The five file types of the export, in the order of the save dialog's filter.
class ExportFormat {
public:
    enum Type { Xls, Txt, Csv, Htm, Rtf };
    static constexpr int count = 5;

    // The save dialog's entries as they are shown, "Excel 文档 (*.xls)" first.
    static QStringList filterEntries();
    // The entries joined for the dialog.
    static QString filter();
    // The type of a chosen entry; an entry the dialog did not offer is the first.
    static Type fromFilterEntry(const QString& entry);
    // "xls", "txt", "csv", "htm", "rtf".
    static QString extension(Type type);
    // The name to write: the name as chosen, with "." and the extension appended unless its
    // last three characters are the extension (ASCII letters compared without case).
    static QString withExtension(const QString& fileName, Type type);
    // The file goes to the device as it is written, in large pieces.
    static void write(Type type, const ExportTable& table, QIODevice& device);
};

} // namespace tevrok
