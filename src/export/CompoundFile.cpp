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

} // namespace

void CompoundFile::write(QIODevice& device, const QString& streamName, QByteArray stream)
{
    QByteArray file(sectorSize, '\0');
    file += stream;
    stream = QByteArray();
    layOut(file, streamName);
    writeAll(device, file);
}

void CompoundFile::layOut(QByteArray& file, const QString& streamName)
{
    if (file.size() - sectorSize < miniStreamCutoff)
        file.append(QByteArray(miniStreamCutoff - (file.size() - sectorSize), '\0'));
    const qsizetype streamLength = file.size() - sectorSize;
    if (streamLength > qsizetype(0x7FFFFFFF))
        throw std::runtime_error("表格太大，超出了 Excel 97-2003 文件的上限");
    const auto streamSize = static_cast<std::uint32_t>(streamLength);
    const std::uint32_t streamSectors = static_cast<std::uint32_t>((streamLength + sectorSize - 1) / sectorSize);
    constexpr std::uint32_t directorySectors = 1;
    // The FAT describes every sector, its own included: grow it until it covers them all.
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    for (;;) {
        const std::uint32_t sectors = streamSectors + directorySectors + fatSectors + difatSectors;
        const std::uint32_t neededFat = (sectors + entriesPerSector - 1) / entriesPerSector;
        const std::uint32_t neededDifat =
            neededFat > headerDifatEntries
                ? (neededFat - headerDifatEntries + difatEntriesPerSector - 1) / difatEntriesPerSector
                : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const std::uint32_t directoryStart = streamSectors;
    const std::uint32_t fatStart = directoryStart + directorySectors;
    const std::uint32_t difatStart = fatStart + fatSectors;

    // The header goes into the room the file keeps in front of the stream.
    QByteArray header(sectorSize, '\0');
    const char signature[] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                              char(0xA1), char(0xB1), char(0x1A), char(0xE1)};
    header.replace(0, 8, QByteArray(signature, 8));
    put16(header, 24, 0x003E); // minor version
    put16(header, 26, 0x0003); // major version 3: 512-byte sectors
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);      // sector shift: 2^9
    put16(header, 32, 6);      // mini sector shift: 2^6
    put32(header, 44, fatSectors);
    put32(header, 48, directoryStart);
    put32(header, 56, static_cast<std::uint32_t>(miniStreamCutoff));
    put32(header, 60, endOfChain); // no mini FAT
    put32(header, 64, 0);
    put32(header, 68, difatSectors > 0 ? difatStart : endOfChain);
    put32(header, 72, difatSectors);
    for (int i = 0; i < headerDifatEntries; ++i)
        put32(header, 76 + 4 * i, std::uint32_t(i) < fatSectors ? fatStart + std::uint32_t(i) : freeSector);
    std::memcpy(file.data(), header.constData(), sectorSize);

    const qsizetype streamPadding = qsizetype(streamSectors) * sectorSize - streamLength;
    file.append(QByteArray(streamPadding, '\0'));

    QByteArray directory;
    directory += directoryEntry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0);
    directory += directoryEntry(streamName, 2, noStream, 0, streamSize);
    directory += directoryEntry({}, 0, noStream, 0, 0);
    directory += directoryEntry({}, 0, noStream, 0, 0);
    file += directory;

    QByteArray fat;
    fat.reserve(qsizetype(fatSectors) * sectorSize);
    for (std::uint32_t sector = 0; sector < streamSectors; ++sector)
        append32(fat, sector + 1 == streamSectors ? endOfChain : sector + 1);
    append32(fat, endOfChain); // the directory's one sector
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        append32(fat, fatSector);
    for (std::uint32_t i = 0; i < difatSectors; ++i)
        append32(fat, difatSector);
    while (fat.size() < qsizetype(fatSectors) * sectorSize)
        append32(fat, freeSector);
    file += fat;

    QByteArray difat;
    std::uint32_t nextFat = headerDifatEntries;
    for (std::uint32_t i = 0; i < difatSectors; ++i) {
        for (int slot = 0; slot < difatEntriesPerSector; ++slot, ++nextFat)
            append32(difat, nextFat < fatSectors ? fatStart + nextFat : freeSector);
        append32(difat, i + 1 < difatSectors ? difatStart + i + 1 : endOfChain);
    }
    file += difat;
}

} // namespace tevrok
