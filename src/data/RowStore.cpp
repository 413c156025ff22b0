#include "data/RowStore.h"

#include "qtcompat/Utf8.h"
#include "qtcompat/ValueType.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace tevrok {

namespace {

enum Tag : std::uint8_t {
    Invalid,
    Null,     // the type's id follows
    NullText, // a QString that is itself null, in a variant that is not
    Latin1,   // length, then one byte a character (a short text: shortLatin1)
    Utf16,    // length in code units, then two bytes each
    Utf8,     // length in bytes, then the bytes of a text with a character above U+007F (shortUtf8)
    Integer,  // int, zigzag
    LongLong, // qlonglong, zigzag
    Real,     // double, eight bytes
    False,
    True,
    Other, // index into the kept variants
};

void putNumber(QByteArray& bytes, std::uint64_t number)
{
    while (number >= 0x80) {
        bytes.append(char(number | 0x80));
        number >>= 7;
    }
    bytes.append(char(number));
}

std::uint64_t zigzag(qint64 n)
{
    return (std::uint64_t(n) << 1) ^ std::uint64_t(n >> 63);
}

qint64 unzigzag(std::uint64_t n)
{
    return qint64(n >> 1) ^ -qint64(n & 1);
}

std::uint64_t takeNumber(const char*& p)
{
    std::uint64_t number = 0;
    int shift = 0;
    std::uint8_t byte = 0;
    do {
        byte = std::uint8_t(*p++);
        number |= std::uint64_t(byte & 0x7F) << shift;
        shift += 7;
    } while (byte & 0x80);
    return number;
}

// A text of fewer than shortTexts bytes (Latin1, Utf8) keeps its length in its tag byte: the
// tag is shortLatin1 or shortUtf8 plus the length, and no length follows. Most cells are such.
constexpr std::uint8_t shortLatin1 = 0x40;
constexpr std::uint8_t shortUtf8 = 0x80;
constexpr qsizetype shortTexts = 0x40;

// The cell's tag at p, which it passes, and for a text its length (after which p stands at the
// text's bytes).
inline std::uint8_t takeTag(const char*& p, qsizetype& length)
{
    const auto byte = std::uint8_t(*p++);
    if (byte >= shortUtf8) {
        length = byte - shortUtf8;
        return Utf8;
    }
    if (byte >= shortLatin1) {
        length = byte - shortLatin1;
        return Latin1;
    }
    if (byte == Latin1 || byte == Utf16 || byte == Utf8)
        length = qsizetype(takeNumber(p));
    return byte;
}

// The tag and length of a text cell of this kind.
void putText(QByteArray& bytes, Tag kind, qsizetype length)
{
    if (kind != Utf16 && length < shortTexts) {
        bytes.append(char((kind == Latin1 ? shortLatin1 : shortUtf8) + length));
        return;
    }
    bytes.append(char(kind));
    putNumber(bytes, std::uint64_t(length));
}

bool fitsLatin1(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Moves past one cell.
inline void skipCell(const char*& p)
{
    qsizetype length = 0;
    switch (takeTag(p, length)) {
    case Null:
    case Integer:
    case LongLong:
    case Other:
        takeNumber(p);
        return;
    case Latin1:
    case Utf8:
        p += length;
        return;
    case Utf16:
        p += 2 * length;
        return;
    case Real:
        p += sizeof(double);
        return;
    default:
        return;
    }
}

// Appends the characters of a Latin1, Utf16 or Utf8 cell of length whose tag (and length) p
// has just passed.
void appendStoredText(std::uint8_t tag, qsizetype length, const char* p, QString& out)
{
    const qsizetype at = out.size();
    switch (tag) {
    case Latin1:
        out.append(QLatin1String(p, length));
        return;
    case Utf16:
        out.resize(at + length);
        std::memcpy(out.data() + at, p, size_t(2 * length));
        return;
    default: {
        // UTF-8, decoded in place: a text of n UTF-8 bytes has at most n UTF-16 units.
        out.resize(at + length);
        QChar* end = utf8::decodeInto(out.data() + at, p, length);
        out.resize(end - out.constData());
        return;
    }
    }
}

// The text of a cell at p, as appendText() gives it.
bool appendAt(const char* p, QString& out)
{
    if (!p)
        return false;
    qsizetype length = 0;
    const std::uint8_t tag = takeTag(p, length);
    switch (tag) {
    case NullText:
        return true;
    case Latin1:
    case Utf16:
    case Utf8:
        appendStoredText(tag, length, p, out);
        return true;
    case Integer:
    case LongLong: {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, unzigzag(takeNumber(p)));
        out.append(QLatin1String(digits, end - digits));
        return error == std::errc();
    }
    default:
        return false;
    }
}

// How many of the first bytes of [bytes, bytes + size) are ASCII: eight at a time.
qsizetype asciiPrefix(const char* bytes, qsizetype size)
{
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        if (word & 0x8080808080808080)
            break;
    }
    while (at < size && std::uint8_t(bytes[at]) < 0x80)
        ++at;
    return at;
}

void appendUtf8Of(QStringView text, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + utf8::roomFor(text.size()));
    char* end = utf8::append(out.data() + at, text);
    out.resize(end - out.constData());
}

// The text of a cell at p in UTF-8, as Reader::readUtf8() gives it: the store's own bytes
// where it keeps them so, otherwise made in bytes (characters holds a text that is converted).
bool readUtf8At(const char* p, ByteView& text, QByteArray& bytes, QString& characters)
{
    if (!p)
        return false;
    qsizetype length = 0;
    switch (takeTag(p, length)) {
    case NullText:
        text = ByteView();
        return true;
    case Latin1: {
        const auto* latin1 = reinterpret_cast<const std::uint8_t*>(p);
        const qsizetype ascii = asciiPrefix(p, length);
        if (ascii == length) {
            text = ByteView(p, length);
            return true;
        }
        // Each character from U+0080 on takes two bytes.
        bytes.resize(ascii + 2 * (length - ascii));
        std::memcpy(bytes.data(), p, size_t(ascii));
        char* to = bytes.data() + ascii;
        for (qsizetype i = ascii; i < length; ++i) {
            const std::uint8_t c = latin1[i];
            if (c < 0x80) {
                *to++ = char(c);
            } else {
                *to++ = char(0xC0 | (c >> 6));
                *to++ = char(0x80 | (c & 0x3F));
            }
        }
        text = ByteView(bytes.constData(), to - bytes.constData());
        return true;
    }
    case Utf16: {
        characters.resize(length);
        std::memcpy(characters.data(), p, size_t(2 * length));
        bytes.resize(0);
        appendUtf8Of(characters, bytes);
        text = bytes;
        return true;
    }
    case Utf8: {
        const ByteView stored(p, length);
        if (utf8::isValid(stored.data(), stored.size())) {
            // Read as characters, a text loses a byte-order mark at its start.
            const bool mark = length >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF';
            text = mark ? stored.sliced(3) : stored;
            return true;
        }
        // Each broken sequence becomes the replacement character, as when it is read.
        characters.resize(length);
        QChar* end = utf8::decodeInto(characters.data(), stored.data(), stored.size());
        characters.resize(end - characters.constData());
        bytes.resize(0);
        appendUtf8Of(characters, bytes);
        text = bytes;
        return true;
    }
    case Integer:
    case LongLong: {
        if (bytes.size() < 24)
            bytes.resize(24);
        const auto [end, error] = std::to_chars(bytes.data(), bytes.data() + bytes.size(), unzigzag(takeNumber(p)));
        text = ByteView(bytes.constData(), end);
        return error == std::errc();
    }
    default:
        return false;
    }
}

// The cell at p, as readCell() gives it.
RowStore::CellKind readAt(const char* p, QString& text, qint64& whole, double& real)
{
    using CellKind = RowStore::CellKind;
    if (!p)
        return CellKind::Missing;
    qsizetype length = 0;
    const std::uint8_t tag = takeTag(p, length);
    switch (tag) {
    case Null:
        return CellKind::Null;
    case NullText:
        return CellKind::NullText;
    case Latin1:
    case Utf16:
    case Utf8:
        appendStoredText(tag, length, p, text);
        return CellKind::Text;
    case Integer:
    case LongLong:
        whole = unzigzag(takeNumber(p));
        return CellKind::Integer;
    case Real:
        std::memcpy(&real, p, sizeof real);
        return CellKind::Real;
    case False:
        return CellKind::False;
    case True:
        return CellKind::True;
    case Other:
        return CellKind::Other;
    default:
        return CellKind::Missing;
    }
}

} // namespace

RowStore::RowStore() : d(new Data) {}

void RowStore::clear()
{
    d = new Data;
}

void RowStore::startRow()
{
    pending_.resize(0);
    pending_.append(char(0));
    openCells_ = 0;
}

void RowStore::endRow()
{
    // Rows go into blocks of a fixed size, so that growing never copies what is stored (a
    // copy would hold the rows twice for a moment); a row longer than a block gets its own.
    Data& data = *d;
    if (data.blocks.isEmpty() || data.blocks.constLast().size() >= blockSize ||
        data.blocks.constLast().capacity() - data.blocks.constLast().size() < pending_.size()) {
        if (data.blocks.size() == maximumBlocks)
            throw std::length_error("列表的记录太多，超过了程序能容纳的 4 GiB");
        QByteArray block;
        block.reserve(std::max(blockSize, pending_.size()));
        data.blocks.append(std::move(block));
    }
    QByteArray& block = data.blocks.last();
    data.starts.append((quint32(data.blocks.size() - 1) << offsetBits) | quint32(block.size()));
    block.append(pending_);
    pending_.resize(0);
}

QByteArray& RowStore::nextCell()
{
    QByteArray& bytes = pending_;
    // The count of cells before them is one byte up to 127 cells; a longer row is moved up to
    // make room for a longer count.
    constexpr qsizetype start = 0;
    ++openCells_;
    if (openCells_ < 0x80) {
        bytes[start] = char(openCells_);
    } else {
        const char* p = bytes.constData() + start;
        takeNumber(p);
        QByteArray count;
        putNumber(count, std::uint64_t(openCells_));
        bytes.replace(start, p - (bytes.constData() + start), count);
    }
    return bytes;
}

void RowStore::appendUtf8(const char* bytes, qsizetype size)
{
    QByteArray& cell = nextCell();
    // ASCII is stored as any text below U+0100 is, one byte a character.
    putText(cell, asciiPrefix(bytes, size) == size ? Latin1 : Utf8, size);
    cell.append(bytes, size);
}

void RowStore::appendLongLong(qint64 number)
{
    QByteArray& cell = nextCell();
    cell.append(char(LongLong));
    putNumber(cell, zigzag(number));
}

void RowStore::appendReal(double number)
{
    QByteArray& cell = nextCell();
    cell.append(char(Real));
    cell.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void RowStore::appendNull(int type)
{
    QByteArray& cell = nextCell();
    cell.append(char(Null));
    putNumber(cell, std::uint64_t(type));
}

void RowStore::appendCell(const QVariant& value)
{
    Data& data = *d;
    QByteArray& bytes = nextCell();
    if (!value.isValid()) {
        bytes.append(char(Invalid));
        return;
    }
    if (value.isNull() && value.userType() != QMetaType::QString) {
        bytes.append(char(Null));
        putNumber(bytes, std::uint64_t(value.userType()));
        return;
    }
    switch (value.userType()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isNull()) {
            bytes.append(char(value.isNull() ? Null : NullText));
            if (value.isNull())
                putNumber(bytes, std::uint64_t(QMetaType::QString));
            return;
        }
        if (fitsLatin1(text)) {
            putText(bytes, Latin1, text.size());
            const qsizetype at = bytes.size();
            bytes.resize(at + text.size());
            char* out = bytes.data() + at;
            for (const QChar c : text)
                *out++ = char(c.unicode());
        } else {
            putText(bytes, Utf16, text.size());
            bytes.append(reinterpret_cast<const char*>(text.utf16()), 2 * text.size());
        }
        return;
    }
    case QMetaType::Int:
        bytes.append(char(Integer));
        putNumber(bytes, zigzag(value.toInt()));
        return;
    case QMetaType::LongLong:
        bytes.append(char(LongLong));
        putNumber(bytes, zigzag(value.toLongLong()));
        return;
    case QMetaType::Double: {
        bytes.append(char(Real));
        const double number = value.toDouble();
        bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
        return;
    }
    case QMetaType::Bool:
        bytes.append(char(value.toBool() ? True : False));
        return;
    default:
        bytes.append(char(Other));
        putNumber(bytes, std::uint64_t(data.others.size()));
        data.others.append(value);
        return;
    }
}

void RowStore::appendRow(const QVariantList& values)
{
    startRow();
    for (const QVariant& value : values)
        appendCell(value);
    endRow();
}

void RowStore::appendRows(const RowStore& other)
{
    // Kept variants are numbered by their store; rows that refer to some go cell by cell.
    if (!other.d->others.isEmpty()) {
        for (int row = 0; row < other.size(); ++row)
            appendRow(other.row(row));
        return;
    }
    for (int row = 0; row < other.size(); ++row) {
        const char* start = other.record(row);
        const char* p = start;
        for (std::uint64_t cells = takeNumber(p); cells > 0; --cells)
            skipCell(p);
        pending_.resize(0);
        pending_.append(start, p - start);
        endRow();
    }
    openCells_ = 0;
}

void RowStore::squeeze()
{
    if (!d->blocks.isEmpty())
        d->blocks.last().squeeze();
    d->blocks.squeeze();
    d->starts.squeeze();
    d->others.squeeze();
    pending_.squeeze();
}

const char* RowStore::record(int row) const
{
    const quint32 at = d->starts[row];
    return d->blocks[int(at >> offsetBits)].constData() + (at & (quint32(blockSize) - 1));
}

const char* RowStore::cell(int row, int column) const
{
    if (row < 0 || row >= size() || column < 0)
        return nullptr;
    const char* p = record(row);
    const std::uint64_t cells = takeNumber(p);
    if (std::uint64_t(column) >= cells)
        return nullptr;
    for (int i = 0; i < column; ++i)
        skipCell(p);
    return p;
}

QVariant RowStore::value(int row, int column) const
{
    const char* p = cell(row, column);
    if (!p)
        return {};
    qsizetype length = 0;
    switch (takeTag(p, length)) {
    case Null:
        return nullOf(int(takeNumber(p)));
    case NullText:
        return QVariant(QString());
    case Latin1: {
        // fromLatin1 gives a null string for no characters; a stored text is never null.
        return length == 0 ? QVariant(QStringLiteral("")) : QVariant(QString::fromLatin1(p, length));
    }
    case Utf16: {
        QString text(length, Qt::Uninitialized);
        std::memcpy(text.data(), p, size_t(2 * length));
        return text;
    }
    case Utf8:
        return QString::fromUtf8(p, length);
    case Integer:
        return QVariant(int(unzigzag(takeNumber(p))));
    case LongLong:
        return QVariant(qlonglong(unzigzag(takeNumber(p))));
    case Real: {
        double number = 0;
        std::memcpy(&number, p, sizeof number);
        return number;
    }
    case False:
        return false;
    case True:
        return true;
    case Other:
        return d->others.value(qsizetype(takeNumber(p)));
    default:
        return {};
    }
}

bool RowStore::appendText(int row, int column, QString& out) const
{
    return appendAt(cell(row, column), out);
}

RowStore::CellKind RowStore::readCell(int row, int column, QString& text, qint64& whole, double& real) const
{
    return readAt(cell(row, column), text, whole, real);
}

const char* RowStore::Reader::cell(int row, int column)
{
    if (row != row_) {
        row_ = -1;
        if (row < 0 || row >= store_.size())
            return nullptr;
        next_ = store_.record(row);
        cellCount_ = qsizetype(takeNumber(next_));
        if (cells_.size() < std::size_t(cellCount_))
            cells_.resize(std::size_t(cellCount_));
        found_ = 0;
        row_ = row;
    }
    if (column < 0 || column >= cellCount_)
        return nullptr;
    // Each cell's place is found once for the row, as far as the cells are read.
    for (; found_ <= column; ++found_) {
        cells_[std::size_t(found_)] = next_;
        skipCell(next_);
    }
    return cells_[std::size_t(column)];
}

RowStore::CellKind RowStore::Reader::readCell(int row, int column, QString& text, qint64& whole, double& real)
{
    return readAt(cell(row, column), text, whole, real);
}

bool RowStore::Reader::appendText(int row, int column, QString& out)
{
    return appendAt(cell(row, column), out);
}

bool RowStore::Reader::readUtf8(int row, int column, ByteView& text, QByteArray& scratch)
{
    return readUtf8At(cell(row, column), text, scratch, characters_);
}

QVariantList RowStore::row(int row) const
{
    QVariantList values;
    if (row < 0 || row >= size())
        return values;
    const char* p = record(row);
    const auto cells = int(takeNumber(p));
    values.reserve(cells);
    for (int column = 0; column < cells; ++column)
        values.append(value(row, column));
    return values;
}

void RowStore::replaceRow(int row, const QVariantList& values)
{
    if (row < 0 || row >= size())
        return;
    // The new record goes at the end and the row points to it; the old bytes stay unused until
    // the store is filled anew. Edits are few, one row at a time.
    appendRow(values);
    d->starts[row] = d->starts.takeLast();
}

void RowStore::removeRow(int row)
{
    if (row >= 0 && row < size())
        d->starts.removeAt(row);
}

qsizetype RowStore::byteSize() const
{
    qsizetype bytes = 0;
    for (const QByteArray& block : d->blocks)
        bytes += block.size();
    return bytes + d->starts.size() * qsizetype(sizeof(quint32)) + d->others.size() * qsizetype(sizeof(QVariant));
}

} // namespace tevrok
