#pragma once

#include "data/RowStore.h"
#include "export/ExportTable.h"
#include "widgets/GridColumn.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

namespace tevrok {

// An export table as it was when the export started: its caption, titles, rows and footer,
// taken on the thread that owns the table's data, so that another thread can write the file
// from it while the window goes on. The rows are a RowStore: either a compact copy of every
// value, or the data set's own stored rows, shared and unchanged by later edits and reloads.
// One thread at a time reads a snapshot: it remembers where the cells of the row read last are.
class ExportSnapshot : public ExportTable {
public:
    // Marks the column that shows the 1-based row number instead of a stored field.
    static constexpr int rowNumberColumn = -1;
    // Marks a column whose field the rows lack: its cells are empty.
    static constexpr int noColumn = -2;

    // Rows a table has beyond those it holds (a list read a page at a time), read as the writer
    // comes to them, on the writer's thread: each next() gives the rows after those it gave last
    // (none at the end), restart() begins again after the held ones, end() is called on that
    // thread once the writing ends.
    class FurtherRows {
    public:
        virtual ~FurtherRows() = default;
        virtual RowStore next() = 0;
        virtual void restart() = 0;
        virtual void end() = 0;
    };

    // A copy of every value of the table.
    explicit ExportSnapshot(const ExportTable& table);
    // Shares rows: exported column i is column columns[i] of the rows (or the row number),
    // written after the grid column's form forms[i] (Stored where forms is shorter).
    // With storedDates, texts in SQLite's date-time form are written as date-times.
    ExportSnapshot(QString caption, QStringList titles, RowStore rows, QList<int> columns, QVariantList footer,
                   bool storedDates, QList<GridColumn::Form> forms = {});
    // The same with rowCount rows in all: those of rows, then those further gives. A writer that
    // reads the rows more than once (to size the columns first) has them read again.
    ExportSnapshot(QString caption, QStringList titles, RowStore rows, std::unique_ptr<FurtherRows> further,
                   int rowCount, QList<int> columns, QVariantList footer, bool storedDates,
                   QList<GridColumn::Form> forms = {});
    ~ExportSnapshot() override;
    ExportSnapshot(const ExportSnapshot&) = delete;
    ExportSnapshot& operator=(const ExportSnapshot&) = delete;

    QString caption() const override { return caption_; }
    int columnCount() const override { return static_cast<int>(titles_.size()); }
    QString columnTitle(int column) const override { return titles_.value(column); }
    int rowCount() const override { return rowCount_; }
    QVariant value(int row, int column) const override;
    QString cellText(int row, int column) const override;
    void appendCellText(int row, int column, QString& out) const override;
    void rowUtf8(int row, ByteView* fields, QByteArray* scratch) const override;
    void readCell(int row, int column, ExportCell& cell) const override;
    QVariant footerValue(int column) const override { return footer_.value(column); }

    // On the writer's thread once it is done: the further rows end their reading there.
    void endReading();

private:
    // The rows are those of a window of the table, from window_ on; brings row into it and
    // gives its place there, or -1 when the table has no such row.
    int place(int row) const;
    QVariant stored(int row, int column) const;
    // The column of the rows that a cell's text is taken from as it is stored, or
    // rowNumberColumn; noColumn for a cell outside the table, of a column the rows lack or of a
    // column with a form of its own.
    int source(int row, int column) const;
    void findSources();
    GridColumn::Form form(int column) const { return forms_.value(column, GridColumn::Form::Stored); }

    QString caption_;
    QStringList titles_;
    // The held rows; the window of further ones the writer reads now.
    RowStore held_;
    mutable RowStore rows_;
    mutable std::unique_ptr<RowStore::Reader> reader_;
    std::unique_ptr<FurtherRows> further_;
    mutable int window_ = 0;
    int rowCount_ = 0;
    QList<int> columns_;
    QVariantList footer_;
    bool storedDates_ = false;
    QList<GridColumn::Form> forms_;
    // source() of each column, found once.
    std::vector<int> sources_;
};

} // namespace tevrok
