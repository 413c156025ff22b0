#include "export/XlsWriter.h"

#include "export/CompoundFile.h"
#include "export/ExportColumnWidths.h"
#include "export/ExportStream.h"
#include "export/ExportTable.h"

#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tevrok {

namespace {

// Record types.
enum : std::uint16_t {
    recEof = 0x000A,
    recCalcCount = 0x000C,
    recCalcMode = 0x000D,
    recPrecision = 0x000E,
    recRefMode = 0x000F,
    recDelta = 0x0010,
    recIteration = 0x0011,
    recProtect = 0x0012,
    recPassword = 0x0013,
    recWindowProtect = 0x0019,
    recDateMode = 0x0022,
    recPrintHeaders = 0x002A,
    recPrintGridlines = 0x002B,
    recFont = 0x0031,
    recContinue = 0x003C,
    recWindow1 = 0x003D,
    recBackup = 0x0040,
    recCodePage = 0x0042,
    recDefColWidth = 0x0055,
    recWriteAccess = 0x005C,
    recSaveRecalc = 0x005F,
    recColInfo = 0x007D,
    recGuts = 0x0080,
    recWsBool = 0x0081,
    recGridSet = 0x0082,
    recBoundSheet = 0x0085,
    recHideObj = 0x008D,
    recMms = 0x00C1,
    recBookBool = 0x00DA,
    recXf = 0x00E0,
    recInterfaceHdr = 0x00E1,
    recInterfaceEnd = 0x00E2,
    recSst = 0x00FC,
    recLabelSst = 0x00FD,
    recExtSst = 0x00FF,
    recTabId = 0x013D,
    recUsesElfs = 0x0160,
    recDsf = 0x0161,
    recProt4Rev = 0x01AF,
    recRefreshAll = 0x01B7,
    recProt4RevPass = 0x01BC,
    recDimensions = 0x0200,
    recNumber = 0x0203,
    recBoolErr = 0x0205,
    recRow = 0x0208,
    recDefaultRowHeight = 0x0225,
    recWindow2 = 0x023E,
    recRk = 0x027E,
    recStyle = 0x0293,
    recFormat = 0x041E,
    recBof = 0x0809,
};

// The longest record body; longer data goes on in CONTINUE records.
constexpr int maxRecordData = 8224;
constexpr std::uint16_t codePageUtf16 = 1200;
constexpr int fontHeight = 220; // 11 points, in twips
constexpr int rowHeight = 270;  // what 11-point 宋体 needs
constexpr std::uint8_t charsetGb2312 = 134;
constexpr std::uint16_t formatDateTime = 164;
constexpr std::uint16_t formatDate = 165;
// Cell formats (XF indexes): 0-14 are the style XFs every workbook has, 15 the default cell
// format, 16-20 the built-in number styles; ours follow.
constexpr std::uint16_t xfGeneral = 15;
constexpr std::uint16_t xfDateTime = 21;
constexpr std::uint16_t xfDate = 22;
constexpr std::uint16_t xfBold = 23;
// Font index 4 does not exist in BIFF: the fifth FONT record is font 5.
constexpr std::uint16_t fontBold = 5;
constexpr int rowsPerBlock = 32;

class Bytes {
public:
    QByteArray data;

    Bytes& u8(std::uint8_t v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes& u16(std::uint16_t v)
    {
        char raw[2];
        qToLittleEndian(v, raw);
        data.append(raw, 2);
        return *this;
    }
    Bytes& u32(std::uint32_t v)
    {
        char raw[4];
        qToLittleEndian(v, raw);
        data.append(raw, 4);
        return *this;
    }
    Bytes& f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        char raw[8];
        qToLittleEndian(bits, raw);
        data.append(raw, 8);
        return *this;
    }
    Bytes& utf16(const QString& text)
    {
        for (const QChar c : text)
            u16(c.unicode());
        return *this;
    }
    Bytes& zeros(int count)
    {
        data.append(QByteArray(count, '\0'));
        return *this;
    }
};

void putRecord(QByteArray& out, std::uint16_t type, const QByteArray& body)
{
    Bytes header;
    header.u16(type).u16(static_cast<std::uint16_t>(body.size()));
    out += header.data;
    out += body;
}

void putRecord(QByteArray& out, std::uint16_t type, const Bytes& body)
{
    putRecord(out, type, body.data);
}

// Where the workbook stream goes: the first pass only counts its bytes, the second writes them.
class Sink {
public:
    Sink() = default;
    explicit Sink(ExportStream& out) : out_(&out) {}

    void append(const char* data, qsizetype size)
    {
        size_ += size;
        if (out_)
            out_->append(data, size);
    }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    // Bytes that only a counting sink may be given, by their number.
    void count(qsizetype size) { size_ += size; }
    // The bytes so far.
    qsizetype size() const { return size_; }

private:
    ExportStream* out_ = nullptr;
    qsizetype size_ = 0;
};

void putRecord(Sink& out, std::uint16_t type, const QByteArray& body)
{
    char header[4];
    qToLittleEndian(type, header);
    qToLittleEndian(static_cast<std::uint16_t>(body.size()), header + 2);
    out.append(header, 4);
    out.append(body);
}

// A cell record of a few bytes, put together without a heap buffer: there is one per cell.
class CellRecord {
public:
    CellRecord(std::uint16_t type, std::uint16_t row, std::uint16_t col, std::uint16_t format)
    {
        qToLittleEndian(type, bytes_);
        u16(row).u16(col).u16(format);
    }
    CellRecord& u8(std::uint8_t v)
    {
        bytes_[size_++] = char(v);
        return *this;
    }
    CellRecord& u16(std::uint16_t v)
    {
        qToLittleEndian(v, bytes_ + size_);
        size_ += 2;
        return *this;
    }
    CellRecord& u32(std::uint32_t v)
    {
        qToLittleEndian(v, bytes_ + size_);
        size_ += 4;
        return *this;
    }
    CellRecord& f64(double v)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian(bits, bytes_ + size_);
        size_ += 8;
        return *this;
    }
    // The record's bytes, its header included.
    int size() const { return size_; }
    void appendTo(QByteArray& out)
    {
        qToLittleEndian(static_cast<std::uint16_t>(size_ - headerSize), bytes_ + 2);
        out.append(bytes_, size_);
    }

private:
    static constexpr int headerSize = 4;
    char bytes_[headerSize + 16] = {};
    int size_ = headerSize;
};

// A 16-bit-length Unicode string, always stored as UTF-16.
Bytes unicodeString(const QString& text)
{
    Bytes b;
    b.u16(static_cast<std::uint16_t>(text.size())).u8(0x01).utf16(text);
    return b;
}

// An 8-bit-length Unicode string (sheet and font names).
Bytes shortUnicodeString(const QString& text)
{
    Bytes b;
    b.u8(static_cast<std::uint8_t>(text.size())).u8(0x01).utf16(text);
    return b;
}

Bytes font(bool bold)
{
    Bytes b;
    // Option bit 0 repeats the bold weight for older readers.
    b.u16(fontHeight)
        .u16(bold ? 0x0001 : 0)
        .u16(0x7FFF)
        .u16(bold ? 700 : 400)
        .u16(0)
        .u8(0)
        .u8(0)
        .u8(charsetGb2312)
        .u8(0);
    const Bytes name = shortUnicodeString(QStringLiteral("宋体"));
    b.data += name.data;
    return b;
}

// usedAttributes: for a style XF the attribute groups it leaves to the cell, for a cell XF
// those it sets differently from its style (number 0x04, font 0x08, alignment 0x10, border
// 0x20, pattern 0x40, protection 0x80).
Bytes xf(std::uint16_t fontIndex, std::uint16_t formatIndex, bool style, std::uint8_t usedAttributes)
{
    Bytes b;
    const std::uint16_t protection = style ? 0xFFF5 : 0x0001; // locked; a style's parent is 0xFFF
    b.u16(fontIndex).u16(formatIndex).u16(protection);
    b.u8(0x20); // general horizontal alignment, bottom vertical
    b.u8(0).u8(0).u8(usedAttributes);
    b.u32(0).u32(0);
    b.u16(0x20C0); // pattern colours: system foreground and background
    return b;
}

Bytes formatRecord(std::uint16_t index, const QString& code)
{
    Bytes b;
    b.u16(index);
    b.data += unicodeString(code).data;
    return b;
}

QString sheetName(const QString& caption, int sheet)
{
    QString base;
    for (const QChar c : caption) {
        if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\' ||
            c.unicode() < 0x20)
            base += u'_';
        else
            base += c;
    }
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    if (base.trimmed().isEmpty())
        base = QStringLiteral("Sheet");
    constexpr int maxNameLength = 31;
    if (sheet == 0)
        return base.left(maxNameLength);
    const QString suffix = QStringLiteral(" (%1)").arg(sheet + 1);
    return base.left(maxNameLength - suffix.size()) + suffix;
}

// Excel's day 0 and its 1900 date system's range from 1900-03-01 on, as Julian day numbers.
const qint64 dayZero = QDate(1899, 12, 30).toJulianDay();
const qint64 firstDay = QDate(1900, 3, 1).toJulianDay();
const qint64 lastDay = QDate(9999, 12, 31).toJulianDay();

double serialDate(const QDate& date, const QTime& time)
{
    const qint64 days = date.toJulianDay() - dayZero;
    return double(days) + (time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

bool inExcelDateRange(const QDate& date)
{
    return date.isValid() && date.toJulianDay() >= firstDay && date.toJulianDay() <= lastDay;
}

// The workbook's shared strings: each distinct text stored once, cells refer to its index.
class SharedStrings {
public:
    std::uint32_t indexOf(QStringView text)
    {
        ++references_;
        if (2 * (count() + 1) > qsizetype(slots_.size()))
            grow();
        const std::size_t mask = slots_.size() - 1;
        const auto hash = static_cast<std::uint32_t>(qHash(text));
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot held = slots_[slot];
            if (held.index == emptySlot) {
                const auto index = static_cast<std::uint32_t>(count());
                starts_.push_back(characters_.size());
                characters_.append(text.data(), text.size());
                slots_[slot] = {index, hash};
                return index;
            }
            if (held.hash == hash && string(held.index) == text)
                return held.index;
        }
    }

    // Puts out SST and EXTSST as they are stored at that position of the workbook stream. A
    // string is continued in a CONTINUE record when it does not fit; the continuation starts
    // again with the string's option byte.
    void appendRecords(Sink& out, qsizetype streamPosition) const
    {
        // streamPosition is where out is now in the workbook stream.
        const qsizetype base = out.size();
        QByteArray body;
        body.reserve(maxRecordData + 8);
        std::uint16_t type = recSst;
        const auto finish = [&] {
            putRecord(out, type, body);
            body.resize(0);
            type = recContinue;
        };
        Bytes counts;
        counts.u32(references_).u32(static_cast<std::uint32_t>(count()));
        body.append(counts.data);

        const qsizetype strings = count();
        // Excel's bucket size: at least 8 strings, at most 128 buckets.
        const qsizetype perBucket = std::max<qsizetype>(8, strings / 128 + 1);
        Bytes buckets;
        buckets.u16(static_cast<std::uint16_t>(perBucket));
        for (qsizetype i = 0; i < strings; ++i) {
            const QStringView text = string(std::uint32_t(i));
            // The length and option byte and the first character stay in one record.
            const int headerSize = text.isEmpty() ? 3 : 5;
            if (body.size() + headerSize > maxRecordData)
                finish();
            if (i % perBucket == 0) {
                const qsizetype inRecord = body.size() + 4;
                buckets.u32(static_cast<std::uint32_t>(streamPosition + (out.size() - base) + inRecord));
                buckets.u16(static_cast<std::uint16_t>(inRecord)).u16(0);
            }
            char head[3];
            qToLittleEndian(static_cast<std::uint16_t>(text.size()), head);
            head[2] = 0x01;
            body.append(head, 3);
            qsizetype at = 0;
            while (at < text.size()) {
                qsizetype room = (maxRecordData - body.size()) / 2;
                qsizetype take = std::min(room, text.size() - at);
                // Never split a surrogate pair between records.
                if (take > 0 && at + take < text.size() && text.at(at + take - 1).isHighSurrogate())
                    --take;
                const qsizetype from = body.size();
                body.resize(from + 2 * take);
                char* out16 = body.data() + from;
                for (qsizetype k = 0; k < take; ++k, out16 += 2)
                    qToLittleEndian(text.at(at + k).unicode(), out16);
                at += take;
                if (at < text.size()) {
                    finish();
                    body.append(char(0x01));
                }
            }
        }
        finish();
        putRecord(out, recExtSst, buckets.data);
    }

private:
    static constexpr std::uint32_t emptySlot = 0xFFFFFFFF;

    qsizetype count() const { return qsizetype(starts_.size()); }

    QStringView string(std::uint32_t index) const
    {
        const qsizetype from = starts_[index];
        const qsizetype to = index + 1 < starts_.size() ? starts_[index + 1] : characters_.size();
        return QStringView(characters_.constData() + from, to - from);
    }

    void grow()
    {
        // Open addressing at most half full. A slot holds the string's index and its hash, so
        // that a probe seldom has to look at the characters of another string: the strings'
        // index takes eight bytes a slot and the strings themselves one buffer, instead of a
        // hash node and a heap string each.
        std::vector<Slot> table(std::max<std::size_t>(1024, slots_.size() * 2), Slot{emptySlot, 0});
        const std::size_t mask = table.size() - 1;
        for (const Slot& held : slots_) {
            if (held.index == emptySlot)
                continue;
            std::size_t slot = held.hash & mask;
            while (table[slot].index != emptySlot)
                slot = (slot + 1) & mask;
            table[slot] = held;
        }
        slots_ = std::move(table);
    }

    struct Slot {
        std::uint32_t index;
        std::uint32_t hash;
    };
    std::vector<Slot> slots_;
    QString characters_;
    std::vector<qsizetype> starts_;
    std::uint32_t references_ = 0;
};

// One worksheet's cell table, put out row by row in blocks of 32 rows: the block's ROW
// records, then its cells. The workbook goes through its cells twice. The first pass gives
// each text its shared string, keeps the strings' indexes in the order of the cells and only
// counts the bytes; the second takes the indexes in the same order and writes the records.
class SheetCells {
public:
    enum class Pass { Count, Write };

    SheetCells(Pass pass, int columns, SharedStrings& strings, std::vector<std::uint32_t>& textIndexes,
               std::size_t& nextText, Sink& out)
        : pass_(pass), columns_(columns), strings_(strings), textIndexes_(textIndexes), nextText_(nextText), out_(out)
    {
        if (pass_ == Pass::Write) {
            blockRows_.reserve(rowsPerBlock * 24);
            blockCells_.reserve(rowsPerBlock * columns * 20);
        }
    }

    void beginRow()
    {
        if (rowInBlock_ == rowsPerBlock)
            flushBlock();
        put(CellRecord(recRow, static_cast<std::uint16_t>(rows_), 0, static_cast<std::uint16_t>(columns_))
                .u16(rowHeight)
                .u16(0)
                .u16(0)
                .u32(0x0100u | (std::uint32_t(xfGeneral) << 16)),
            blockRows_);
        ++rowInBlock_;
        ++rows_;
    }

    // A cell of its kind; false when it is to be written as the text of its value instead (a
    // date outside Excel's range, a number that is not finite, a value of any other type).
    bool typed(int column, const ExportCell& cell, bool bold)
    {
        const auto row = static_cast<std::uint16_t>(rows_ - 1);
        const auto col = static_cast<std::uint16_t>(column);
        switch (cell.kind) {
        case ExportCell::Kind::Empty:
            return true;
        case ExportCell::Kind::Text:
            text(column, cell.text, bold);
            return true;
        case ExportCell::Kind::Bool:
            put(CellRecord(recBoolErr, row, col, bold ? xfBold : xfGeneral).u8(cell.truth ? 1 : 0).u8(0), blockCells_);
            return true;
        case ExportCell::Kind::Number:
            if (!std::isfinite(cell.number))
                return false;
            number(row, col, cell.number, bold ? xfBold : xfGeneral);
            return true;
        case ExportCell::Kind::DateTime:
            if (!inExcelDateRange(cell.date))
                return false;
            number(row, col, serialDate(cell.date, cell.time), xfDateTime);
            return true;
        case ExportCell::Kind::Date:
            if (!inExcelDateRange(cell.date))
                return false;
            number(row, col, serialDate(cell.date, {}), xfDate);
            return true;
        case ExportCell::Kind::Other:
            return false;
        }
        return false;
    }

    void text(int column, QStringView value, bool bold)
    {
        if (value.isEmpty())
            return;
        std::uint32_t index = 0;
        if (pass_ == Pass::Count) {
            QStringView stored = value.left(XlsWriter::maxTextLength);
            if (stored.size() == XlsWriter::maxTextLength && stored.back().isHighSurrogate())
                stored.chop(1);
            index = strings_.indexOf(stored);
            textIndexes_.push_back(index);
        } else {
            if (nextText_ >= textIndexes_.size())
                throw std::runtime_error("The table changed while it was written.");
            index = textIndexes_[nextText_++];
        }
        put(CellRecord(recLabelSst, static_cast<std::uint16_t>(rows_ - 1), static_cast<std::uint16_t>(column),
                       bold ? xfBold : xfGeneral)
                .u32(index),
            blockCells_);
    }

    int rows() const { return rows_; }

    void finish() { flushBlock(); }

private:
    void number(std::uint16_t row, std::uint16_t col, double value, std::uint16_t format)
    {
        // Whole numbers of up to 30 bits fit an RK value: the integer shifted left by two,
        // with the "integer" flag.
        constexpr double rkLimit = 536870912.0; // 2^29
        if (value == std::floor(value) && value >= -rkLimit && value < rkLimit) {
            const auto whole = static_cast<std::int32_t>(value);
            put(CellRecord(recRk, row, col, format).u32((static_cast<std::uint32_t>(whole) << 2) | 0x02u), blockCells_);
            return;
        }
        put(CellRecord(recNumber, row, col, format).f64(value), blockCells_);
    }

    void put(CellRecord& record, QByteArray& block)
    {
        if (pass_ == Pass::Write)
            record.appendTo(block);
        else
            counted_ += record.size();
    }

    void flushBlock()
    {
        if (pass_ == Pass::Write) {
            out_.append(blockRows_);
            out_.append(blockCells_);
            // Emptied, keeping their room for the next block.
            blockRows_.resize(0);
            blockCells_.resize(0);
        } else {
            out_.count(counted_);
            counted_ = 0;
        }
        rowInBlock_ = 0;
    }

    Pass pass_;
    int columns_;
    SharedStrings& strings_;
    std::vector<std::uint32_t>& textIndexes_;
    std::size_t& nextText_;
    Sink& out_;
    QByteArray blockRows_;
    QByteArray blockCells_;
    qsizetype counted_ = 0;
    int rowInBlock_ = 0;
    int rows_ = 0;
};

// One sheet's cells: the titles, then its share of the data rows, the footer after the last.
void putSheetCells(const ExportTable& table, int sheet, SheetCells& cells, ExportCell& cell)
{
    const int columns = table.columnCount();
    const int dataRows = table.rowCount();
    cells.beginRow();
    for (int column = 0; column < columns; ++column)
        cells.text(column, table.columnTitle(column), true);
    const qint64 lines = qint64(dataRows) + 1;
    const qint64 first = qint64(sheet) * XlsWriter::dataRowsPerSheet;
    const qint64 end = std::min(lines, first + XlsWriter::dataRowsPerSheet);
    for (qint64 line = first; line < end; ++line) {
        cells.beginRow();
        if (line == dataRows) {
            for (int column = 0; column < columns; ++column) {
                const QVariant value = table.footerValue(column);
                ExportTable::takeApart(value, cell);
                if (!cells.typed(column, cell, true))
                    cells.text(column, ExportTable::text(value), true);
            }
            continue;
        }
        const int row = int(line);
        for (int column = 0; column < columns; ++column) {
            table.readCell(row, column, cell);
            if (!cells.typed(column, cell, false))
                cells.text(
                    column,
                    ExportTable::text(cell.kind == ExportCell::Kind::Other ? cell.value : table.value(row, column)),
                    false);
        }
    }
    cells.finish();
}

// The records of a worksheet's substream before its cells.
QByteArray sheetHead(int rows, int columns, const Vector<int>& widths)
{
    QByteArray out;
    Bytes bof;
    bof.u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
    putRecord(out, recBof, bof);
    putRecord(out, recCalcMode, Bytes().u16(1));
    putRecord(out, recCalcCount, Bytes().u16(100));
    putRecord(out, recRefMode, Bytes().u16(1));
    putRecord(out, recIteration, Bytes().u16(0));
    putRecord(out, recDelta, Bytes().f64(0.001));
    putRecord(out, recSaveRecalc, Bytes().u16(1));
    putRecord(out, recPrintHeaders, Bytes().u16(0));
    putRecord(out, recPrintGridlines, Bytes().u16(0));
    putRecord(out, recGridSet, Bytes().u16(1));
    putRecord(out, recGuts, Bytes().u16(0).u16(0).u16(0).u16(0));
    putRecord(out, recDefaultRowHeight, Bytes().u16(0).u16(rowHeight));
    putRecord(out, recWsBool, Bytes().u16(0x04C1));
    putRecord(out, recDefColWidth, Bytes().u16(8));
    for (int column = 0; column < columns; ++column) {
        // Widths in 1/256 of a character, with room for the cell margins.
        const int width = std::min(255, widths.value(column, 8) + 2) * 256;
        Bytes info;
        info.u16(static_cast<std::uint16_t>(column)).u16(static_cast<std::uint16_t>(column));
        info.u16(static_cast<std::uint16_t>(width)).u16(xfGeneral).u16(0).u16(0);
        putRecord(out, recColInfo, info);
    }
    Bytes dimensions;
    dimensions.u32(0).u32(static_cast<std::uint32_t>(rows)).u16(0).u16(static_cast<std::uint16_t>(columns)).u16(0);
    putRecord(out, recDimensions, dimensions);
    return out;
}

// The records of a worksheet's substream after its cells.
QByteArray sheetTail(bool active)
{
    QByteArray out;
    Bytes window2;
    // Grid lines, headings, zero values, default colours, outline symbols; the first sheet is
    // selected and shown.
    window2.u16(active ? 0x06B6 : 0x00B6).u16(0).u16(0).u32(0x40).u16(0).u16(0).u32(0);
    putRecord(out, recWindow2, window2);
    putRecord(out, recEof, QByteArray());
    return out;
}

QByteArray globalsBeforeSheets(int sheets)
{
    QByteArray out;
    Bytes bof;
    bof.u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
    putRecord(out, recBof, bof);
    putRecord(out, recInterfaceHdr, Bytes().u16(codePageUtf16));
    putRecord(out, recMms, Bytes().u16(0));
    putRecord(out, recInterfaceEnd, QByteArray());
    Bytes access = unicodeString(QStringLiteral("Tevrok"));
    access.data.append(QByteArray(112 - access.data.size(), ' '));
    putRecord(out, recWriteAccess, access);
    putRecord(out, recCodePage, Bytes().u16(codePageUtf16));
    putRecord(out, recDsf, Bytes().u16(0));
    Bytes tabIds;
    for (int sheet = 0; sheet < sheets; ++sheet)
        tabIds.u16(static_cast<std::uint16_t>(sheet + 1));
    putRecord(out, recTabId, tabIds);
    putRecord(out, recWindowProtect, Bytes().u16(0));
    putRecord(out, recProtect, Bytes().u16(0));
    putRecord(out, recPassword, Bytes().u16(0));
    putRecord(out, recProt4Rev, Bytes().u16(0));
    putRecord(out, recProt4RevPass, Bytes().u16(0));
    putRecord(out, recBackup, Bytes().u16(0));
    putRecord(out, recHideObj, Bytes().u16(0));
    Bytes window1;
    window1.u16(0x0168).u16(0x001E).u16(0x3A5C).u16(0x2328).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258);
    putRecord(out, recWindow1, window1);
    putRecord(out, recDateMode, Bytes().u16(0)); // the 1900 date system
    putRecord(out, recPrecision, Bytes().u16(1));
    putRecord(out, recRefreshAll, Bytes().u16(0));
    putRecord(out, recBookBool, Bytes().u16(0));
    for (int i = 0; i < 4; ++i)
        putRecord(out, recFont, font(false));
    putRecord(out, recFont, font(true));
    putRecord(out, recFormat, formatRecord(formatDateTime, QStringLiteral("yyyy\\-mm\\-dd\\ hh:mm:ss")));
    putRecord(out, recFormat, formatRecord(formatDate, QStringLiteral("yyyy\\-mm\\-dd")));
    // The style XFs of every workbook: Normal, then the outline styles on fonts 1 and 2.
    putRecord(out, recXf, xf(0, 0, true, 0x00));
    for (const std::uint16_t f : {1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        putRecord(out, recXf, xf(f, 0, true, 0xF4));
    putRecord(out, recXf, xf(0, 0, false, 0x00)); // 15: default cell format
    // 16-20: the built-in Comma, Comma [0], Currency, Currency [0] and Percent styles.
    for (const std::uint16_t format : {43, 41, 44, 42, 9})
        putRecord(out, recXf, xf(1, format, true, 0xF8));
    putRecord(out, recXf, xf(0, formatDateTime, false, 0x04)); // 21
    putRecord(out, recXf, xf(0, formatDate, false, 0x04));     // 22
    putRecord(out, recXf, xf(fontBold, 0, false, 0x08));       // 23
    // Built-in style records: XF index with the built-in flag, style number, outline level.
    const std::pair<std::uint16_t, std::uint8_t> styles[] = {{0x8010, 3}, {0x8011, 6}, {0x8012, 4},
                                                             {0x8013, 7}, {0x8000, 0}, {0x8014, 5}};
    for (const auto& [xfIndex, builtIn] : styles)
        putRecord(out, recStyle, Bytes().u16(xfIndex).u8(builtIn).u8(0xFF));
    putRecord(out, recUsesElfs, Bytes().u16(0));
    return out;
}

QByteArray boundSheet(const QString& name, std::uint32_t offset)
{
    Bytes body;
    body.u32(offset).u8(0).u8(0);
    body.data += shortUnicodeString(name).data;
    QByteArray record;
    putRecord(record, recBoundSheet, body);
    return record;
}

// Writes the workbook stream, and the compound file around it when inFile. The stream's
// length is known before a byte of it is written: a first pass over the cells finds the shared
// strings and the size of each sheet's cells, the second writes them. Only the strings are
// held in memory, not the cells.
void writeWorkbook(const ExportTable& table, ExportStream& out, bool inFile)
{
    const int columns = table.columnCount();
    if (columns > XlsWriter::maxColumns)
        throw std::runtime_error(QStringLiteral("Excel 97-2003 文件最多 %1 列，表格有 %2 列")
                                     .arg(XlsWriter::maxColumns)
                                     .arg(columns)
                                     .toStdString());
    const auto widths = ExportColumnWidths::measure(table);
    // The data rows and then the footer, dataRowsPerSheet to a sheet, each sheet under the titles.
    const qint64 lines = qint64(table.rowCount()) + 1;
    const int sheets = int((lines + XlsWriter::dataRowsPerSheet - 1) / XlsWriter::dataRowsPerSheet);

    SharedStrings strings;
    std::vector<std::uint32_t> textIndexes;
    std::size_t nextText = 0;
    ExportCell cell;
    std::vector<int> sheetRows;
    std::vector<qsizetype> cellBytes;
    {
        Sink counter;
        for (int sheet = 0; sheet < sheets; ++sheet) {
            const qsizetype before = counter.size();
            SheetCells cells(SheetCells::Pass::Count, columns, strings, textIndexes, nextText, counter);
            putSheetCells(table, sheet, cells, cell);
            sheetRows.push_back(cells.rows());
            cellBytes.push_back(counter.size() - before);
        }
    }

    // Where everything goes in the stream.
    const QByteArray globals = globalsBeforeSheets(sheets);
    std::vector<QString> names;
    qsizetype boundSheets = 0;
    for (int sheet = 0; sheet < sheets; ++sheet) {
        names.push_back(sheetName(table.caption(), sheet));
        boundSheets += boundSheet(names.back(), 0).size();
    }
    const qsizetype stringsAt = globals.size() + boundSheets;
    Sink stringsSize;
    strings.appendRecords(stringsSize, stringsAt);
    constexpr qsizetype eofSize = 4;
    const QByteArray firstTail = sheetTail(true);
    const QByteArray otherTail = sheetTail(false);
    std::vector<qsizetype> sheetAt;
    qsizetype length = stringsAt + stringsSize.size() + eofSize;
    for (int sheet = 0; sheet < sheets; ++sheet) {
        sheetAt.push_back(length);
        length += sheetHead(sheetRows[std::size_t(sheet)], columns, widths).size() + cellBytes[std::size_t(sheet)] +
                  (sheet == 0 ? firstTail : otherTail).size();
    }
    if (length > qsizetype(0xFFFFFFFF))
        throw std::runtime_error("The workbook is too large for an Excel 97-2003 file.");

    const qsizetype stored = CompoundFile::storedLength(length);
    if (inFile)
        out << CompoundFile::header(stored);
    Sink stream(out);
    stream.append(globals);
    for (int sheet = 0; sheet < sheets; ++sheet)
        stream.append(boundSheet(names[std::size_t(sheet)], static_cast<std::uint32_t>(sheetAt[std::size_t(sheet)])));
    strings.appendRecords(stream, stream.size());
    putRecord(stream, recEof, QByteArray());
    const auto check = [](bool same) {
        if (!same)
            throw std::runtime_error("The table changed while it was written.");
    };
    for (int sheet = 0; sheet < sheets; ++sheet) {
        check(stream.size() == sheetAt[std::size_t(sheet)]);
        stream.append(sheetHead(sheetRows[std::size_t(sheet)], columns, widths));
        const qsizetype before = stream.size();
        SheetCells cells(SheetCells::Pass::Write, columns, strings, textIndexes, nextText, stream);
        putSheetCells(table, sheet, cells, cell);
        check(stream.size() - before == cellBytes[std::size_t(sheet)] && cells.rows() == sheetRows[std::size_t(sheet)]);
        stream.append(sheet == 0 ? firstTail : otherTail);
    }
    check(stream.size() == length && nextText == textIndexes.size());
    if (inFile) {
        out << QByteArray(stored - length, '\0');
        out << CompoundFile::trailer(stored, QStringLiteral("Workbook"));
    }
}

} // namespace

QByteArray XlsWriter::workbookStream(const ExportTable& table)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ExportStream out(buffer);
    writeWorkbook(table, out, false);
    out.flush();
    buffer.close();
    return bytes;
}

void XlsWriter::write(const ExportTable& table, QIODevice& device)
{
    ExportStream out(device);
    writeWorkbook(table, out, true);
    out.flush();
}

} // namespace tevrok
