#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tevrok {

// An OLE2 compound file (version 3, 512-byte sectors) holding one stream under the root
// storage, as an Excel 97-2003 workbook is stored. A stream shorter than the 4096-byte
// mini-stream cut-off is padded with zeros up to it, so that it is kept in ordinary sectors
// and the file needs no mini-stream. The file is the header sector, the stream from the next
// sector on, then the directory and the sector tables: given the stream's length, a writer can
// put out the header, then the stream as it is made, then the rest.
class CompoundFile {
public:
    static constexpr int sectorSize = 512;
    static constexpr qsizetype miniStreamCutoff = 4096;

    // The length a stream is kept at: its own, or the cut-off when it is shorter.
    static qsizetype storedLength(qsizetype streamLength);
    // The file's first sector for a stream kept at storedLength. Throws std::runtime_error for
    // a stream the format cannot hold.
    static QByteArray header(qsizetype storedLength);
    // What follows the stream: zeros to the end of its last sector, the directory and the
    // sector tables.
    static QByteArray trailer(qsizetype storedLength, const QString& streamName);

    // The whole file around stream, which is padded as above. Throws std::runtime_error with
    // the device's message when writing fails.
    static void write(QIODevice& device, const QString& streamName, const QByteArray& stream);
};

} // namespace tevrok
