#pragma once

#include "qtcompat/ByteView.h"
#include "qtcompat/Vector.h"

#include <QByteArray>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace tevrok {

// The rows of a result held compactly: each row is one record of bytes in a single buffer, each
// cell a one-byte tag and its value. A text takes one byte a character when every character is
// below U+0100 and two otherwise, or, when it comes as UTF-8 straight from the database, its
// UTF-8 bytes; a number takes the bytes its size needs, a NULL keeps its type. Values come back as the QVariant they
// were stored as (type, nullness and, for texts, null against empty); types without a compact form are kept as QVariant
// beside the bytes.
//
// Copies share the rows until one of them changes (implicit sharing): a copy handed to another
// thread costs nothing and keeps the rows as they were when it was taken, whatever happens to
// the original afterwards.
class RowStore {
public:
    RowStore();

    int size() const { return static_cast<int>(d->starts.size()); }
    bool isEmpty() const { return d->starts.isEmpty(); }
    void clear();

    // Appends a row cell by cell: startRow(), appendCell() for each field, endRow(); nothing
    // else may change the store in between.
    void startRow();
    void appendCell(const QVariant& value);
    // The same cells from values as a database hands them over, without a QVariant: a text
    // of UTF-8 bytes (never null; it reads back as a QString), a qlonglong, a double, a NULL
    // of the given type.
    void appendUtf8(const char* bytes, qsizetype size);
    void appendLongLong(qint64 number);
    void appendReal(double number);
    void appendNull(int type); // a QMetaType id
    void endRow();
    void appendRow(const QVariantList& values);
    // Appends the rows of another store after these, as they are stored.
    void appendRows(const RowStore& other);
    // Gives back the room that growing left unused; call once the rows are all in.
    void squeeze();

    // A cell; an index outside the rows or the row's cells gives an invalid QVariant.
    QVariant value(int row, int column) const;
    QVariantList row(int row) const;
    // Appends a text or whole-number cell as it reads (numbers in plain decimal) and returns
    // true; any other cell is left to value() and gives false.
    bool appendText(int row, int column, QString& out) const;
    // A cell told apart without a QVariant, for readers that take many: Text appends its
    // characters to text, Integer sets whole, Real sets real, Other leaves it to value().
    // Missing is an invalid value or a cell outside the rows or the row's cells, Null a NULL of any type, NullText
    // a null QString in a variant that is not NULL.
    enum class CellKind { Missing, Null, NullText, Text, Integer, Real, False, True, Other };
    CellKind readCell(int row, int column, QString& text, qint64& whole, double& real) const;

    // Reads cells as readCell() and appendText() do, finding the places of a row's cells once
    // for all the reads of that row instead of once for each: for a reader that takes the cells
    // of one row after another. The store must outlive it, unchanged while it reads.
    class Reader {
    public:
        explicit Reader(const RowStore& store) : store_(store) {}
        CellKind readCell(int row, int column, QString& text, qint64& whole, double& real);
        bool appendText(int row, int column, QString& out);
        // What appendText() appends, in UTF-8 as a stateless QStringEncoder makes it (a lone
        // surrogate becomes the replacement character), without the characters in between:
        // text views the store's own bytes where it keeps valid UTF-8 or ASCII, else the bytes
        // made in scratch.
        bool readUtf8(int row, int column, ByteView& text, QByteArray& scratch);

    private:
        const char* cell(int row, int column);

        const RowStore& store_;
        int row_ = -1;
        // The row's cells, the places of the first found_ of them, and where the next begins.
        qsizetype cellCount_ = 0;
        qsizetype found_ = 0;
        std::vector<const char*> cells_;
        const char* next_ = nullptr;
        // Room for the characters of a text that has to be converted, used again cell by cell.
        QString characters_;
    };
    void replaceRow(int row, const QVariantList& values);
    void removeRow(int row);

    // The bytes the rows take, without the fixed overhead of the containers.
    qsizetype byteSize() const;

private:
    static constexpr int offsetBits = 20;
    static constexpr qsizetype blockSize = qsizetype(1) << offsetBits;
    // A row's start is its block's number and its place in the block in 32 bits, which leaves
    // room for 4096 blocks: 4 GiB of rows.
    static constexpr qsizetype maximumBlocks = qsizetype(1) << (32 - offsetBits);

    struct Data : QSharedData {
        Vector<QByteArray> blocks;
        // Each row's block (high bits) and place in it.
        Vector<quint32> starts;
        Vector<QVariant> others;
    };

    // Counts one more cell of the open row and returns its bytes.
    QByteArray& nextCell();
    const char* record(int row) const;
    const char* cell(int row, int column) const;

    QSharedDataPointer<Data> d;
    // The row being appended and the count of its cells so far.
    QByteArray pending_;
    int openCells_ = 0;
};

} // namespace tevrok
