#include "export/CompoundFile.h"

#include <QIODevice>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tevrok {

namespace {

constexpr std::uint32_t freeSector = 0xFFFFFFFF;
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;
constexpr std::uint32_t fatSector = 0xFFFFFFFD;
constexpr std::uint32_t difatSector = 0xFFFFFFFC;
constexpr std::uint32_t noStream = 0xFFFFFFFF;
constexpr int entriesPerSector = CompoundFile::sectorSize / 4;
// The header holds the first 109 FAT sector numbers; each DIFAT sector 127 more and a link.
constexpr int headerDifatEntries = 109;
constexpr int difatEntriesPerSector = entriesPerSector - 1;
constexpr int directoryEntrySize = 128;

void put16(QByteArray& bytes, qsizetype at, std::uint16_t value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void append32(QByteArray& bytes, std::uint32_t value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

QByteArray directoryEntry(const QString& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                          std::uint32_t size)
{
    QByteArray entry(directoryEntrySize, '\0');
    if (type != 0) {
        // At most 31 UTF-16 code units and a terminating zero.
        const QString shortName = name.left(31);
        for (qsizetype i = 0; i < shortName.size(); ++i)
            put16(entry, 2 * i, shortName.at(i).unicode());
        put16(entry, 64, static_cast<std::uint16_t>((shortName.size() + 1) * 2));
        entry[66] = char(type);
        entry[67] = 1; // black: a tree of one node
    }
    put32(entry, 68, noStream); // left sibling
    put32(entry, 72, noStream); // right sibling
    put32(entry, 76, child);
    put32(entry, 116, start);
    put32(entry, 120, size);
    return entry;
}

void writeAll(QIODevice& device, const QByteArray& bytes)
{
    if (device.write(bytes) != bytes.size())
        throw std::runtime_error(device.errorString().toStdString());
}

// The sectors the file takes after its header: the stream's, the directory's and the tables'.
struct Layout {
    std::uint32_t streamSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint32_t directoryStart() const { return streamSectors; }
    std::uint32_t fatStart() const { return directoryStart() + directorySectors; }
    std::uint32_t difatStart() const { return fatStart() + fatSectors; }
    static constexpr std::uint32_t directorySectors = 1;
};

Layout layoutFor(qsizetype storedLength)
{
    if (storedLength > qsizetype(0x7FFFFFFF))
        throw std::runtime_error("表格太大，超出了 Excel 97-2003 文件的上限");
    Layout layout;
    layout.streamSectors =
        static_cast<std::uint32_t>((storedLength + CompoundFile::sectorSize - 1) / CompoundFile::sectorSize);
    // The FAT describes every sector, its own included: grow it until it covers them all.
    for (;;) {
        const std::uint32_t sectors =
            layout.streamSectors + Layout::directorySectors + layout.fatSectors + layout.difatSectors;
        const std::uint32_t neededFat = (sectors + entriesPerSector - 1) / entriesPerSector;
        const std::uint32_t neededDifat =
            neededFat > headerDifatEntries
                ? (neededFat - headerDifatEntries + difatEntriesPerSector - 1) / difatEntriesPerSector
                : 0;
        if (neededFat == layout.fatSectors && neededDifat == layout.difatSectors)
            return layout;
        layout.fatSectors = neededFat;
        layout.difatSectors = neededDifat;
    }
}

} // namespace

qsizetype CompoundFile::storedLength(qsizetype streamLength)
{
    return streamLength < miniStreamCutoff ? miniStreamCutoff : streamLength;
}

QByteArray CompoundFile::header(qsizetype storedLength)
{
    const Layout layout = layoutFor(storedLength);
    QByteArray header(sectorSize, '\0');
    const char signature[] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                              char(0xA1), char(0xB1), char(0x1A), char(0xE1)};
    header.replace(0, 8, QByteArray(signature, 8));
    put16(header, 24, 0x003E); // minor version
    put16(header, 26, 0x0003); // major version 3: 512-byte sectors
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);      // sector shift: 2^9
    put16(header, 32, 6);      // mini sector shift: 2^6
    put32(header, 44, layout.fatSectors);
    put32(header, 48, layout.directoryStart());
    put32(header, 56, static_cast<std::uint32_t>(miniStreamCutoff));
    put32(header, 60, endOfChain); // no mini FAT
    put32(header, 64, 0);
    put32(header, 68, layout.difatSectors > 0 ? layout.difatStart() : endOfChain);
    put32(header, 72, layout.difatSectors);
    for (int i = 0; i < headerDifatEntries; ++i)
        put32(header, 76 + 4 * i,
              std::uint32_t(i) < layout.fatSectors ? layout.fatStart() + std::uint32_t(i) : freeSector);
    return header;
}

QByteArray CompoundFile::trailer(qsizetype storedLength, const QString& streamName)
{
    const Layout layout = layoutFor(storedLength);
    QByteArray file(qsizetype(layout.streamSectors) * sectorSize - storedLength, '\0');
    file.reserve(file.size() + directoryEntrySize * 4 +
                 qsizetype(layout.fatSectors + layout.difatSectors) * sectorSize);

    file += directoryEntry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0);
    file += directoryEntry(streamName, 2, noStream, 0, static_cast<std::uint32_t>(storedLength));
    file += directoryEntry({}, 0, noStream, 0, 0);
    file += directoryEntry({}, 0, noStream, 0, 0);

    const qsizetype fatEnd = file.size() + qsizetype(layout.fatSectors) * sectorSize;
    for (std::uint32_t sector = 0; sector < layout.streamSectors; ++sector)
        append32(file, sector + 1 == layout.streamSectors ? endOfChain : sector + 1);
    append32(file, endOfChain); // the directory's one sector
    for (std::uint32_t i = 0; i < layout.fatSectors; ++i)
        append32(file, fatSector);
    for (std::uint32_t i = 0; i < layout.difatSectors; ++i)
        append32(file, difatSector);
    while (file.size() < fatEnd)
        append32(file, freeSector);

    std::uint32_t nextFat = headerDifatEntries;
    for (std::uint32_t i = 0; i < layout.difatSectors; ++i) {
        for (int slot = 0; slot < difatEntriesPerSector; ++slot, ++nextFat)
            append32(file, nextFat < layout.fatSectors ? layout.fatStart() + nextFat : freeSector);
        append32(file, i + 1 < layout.difatSectors ? layout.difatStart() + i + 1 : endOfChain);
    }
    return file;
}

void CompoundFile::write(QIODevice& device, const QString& streamName, const QByteArray& stream)
{
    const qsizetype stored = storedLength(stream.size());
    writeAll(device, header(stored));
    writeAll(device, stream);
    writeAll(device, QByteArray(stored - stream.size(), '\0'));
    writeAll(device, trailer(stored, streamName));
}

} // namespace tevrok
