#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tevrok {

// An OLE2 compound file (version 3, 512-byte sectors) holding one stream under the root
// storage, as an Excel 97-2003 workbook is stored. A stream shorter than the 4096-byte
// mini-stream cut-off is padded with zeros up to it, so that it is kept in ordinary sectors
// and the file needs no mini-stream.
class CompoundFile {
public:
    static constexpr int sectorSize = 512;
    static constexpr qsizetype miniStreamCutoff = 4096;

    // Throws std::runtime_error with the device's message when writing fails.
    static void write(QIODevice& device, const QString& streamName, QByteArray stream);
    // The same file made in place, without a copy of the stream: file holds sectorSize bytes
    // of room and then the stream; the header is written into the room and the rest appended.
    static void layOut(QByteArray& file, const QString& streamName);
};

} // namespace tevrok
