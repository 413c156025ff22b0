#include "export/ExportSnapshot.h"

#include "export/ExportCellForm.h"
#include "export/ExportStream.h"
#include "export/StoredDateTime.h"

#include <charconv>
#include <utility>

namespace tevrok {

ExportSnapshot::ExportSnapshot(const ExportTable& table) : caption_(table.caption()), rowCount_(table.rowCount())
{
    const int columns = table.columnCount();
    for (int column = 0; column < columns; ++column) {
        titles_.append(table.columnTitle(column));
        columns_.append(column);
        footer_.append(table.footerValue(column));
    }
    for (int row = 0; row < rowCount_; ++row) {
        held_.startRow();
        for (int column = 0; column < columns; ++column)
            held_.appendCell(table.value(row, column));
        held_.endRow();
    }
    held_.squeeze();
    rows_ = held_;
    reader_ = std::make_unique<RowStore::Reader>(rows_);
    findSources();
}

ExportSnapshot::ExportSnapshot(QString caption, QStringList titles, RowStore rows, QList<int> columns,
                               QVariantList footer, bool storedDates, QList<GridColumn::Form> forms)
    : ExportSnapshot(std::move(caption), std::move(titles), rows, nullptr, rows.size(), std::move(columns),
                     std::move(footer), storedDates, std::move(forms))
{
}

ExportSnapshot::ExportSnapshot(QString caption, QStringList titles, RowStore rows, std::unique_ptr<FurtherRows> further,
                               int rowCount, QList<int> columns, QVariantList footer, bool storedDates,
                               QList<GridColumn::Form> forms)
    : caption_(std::move(caption)), titles_(std::move(titles)), held_(std::move(rows)), rows_(held_),
      reader_(std::make_unique<RowStore::Reader>(rows_)), further_(std::move(further)),
      rowCount_(further_ ? rowCount : held_.size()), columns_(std::move(columns)), footer_(std::move(footer)),
      storedDates_(storedDates), forms_(std::move(forms))
{
    findSources();
}

ExportSnapshot::~ExportSnapshot() = default;

int ExportSnapshot::place(int row) const
{
    if (row < 0 || row >= rowCount_)
        return -1;
    if (row < window_) {
        // A writer's second pass: from the held rows again.
        window_ = 0;
        rows_ = held_;
        reader_ = std::make_unique<RowStore::Reader>(rows_);
        if (further_)
            further_->restart();
    }
    while (row >= window_ + rows_.size()) {
        if (!further_)
            return -1;
        window_ += rows_.size();
        rows_ = further_->next();
        reader_ = std::make_unique<RowStore::Reader>(rows_);
        if (rows_.isEmpty())
            return -1;
    }
    return row - window_;
}

void ExportSnapshot::endReading()
{
    if (further_)
        further_->end();
}

void ExportSnapshot::findSources()
{
    for (int column = 0; column < columns_.size(); ++column) {
        const int source = columns_[column];
        sources_.push_back(source >= 0 && form(column) != GridColumn::Form::Stored ? noColumn : source);
    }
}

QVariant ExportSnapshot::stored(int row, int column) const
{
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columns_.size())
        return {};
    const int source = columns_[column];
    if (source == rowNumberColumn)
        return row + 1;
    const int at = place(row);
    return at < 0 ? QVariant() : rows_.value(at, source);
}

QVariant ExportSnapshot::value(int row, int column) const
{
    QVariant cell = stored(row, column);
    if (form(column) != GridColumn::Form::Stored)
        return ExportCellForm::value(form(column), cell);
    if (storedDates_ && cell.userType() == QMetaType::QString && !cell.isNull()) {
        const QDateTime at = StoredDateTime::parse(cell.toString());
        if (at.isValid())
            return at;
    }
    return cell;
}

int ExportSnapshot::source(int row, int column) const
{
    if (row < 0 || row >= rowCount_ || column < 0 || std::size_t(column) >= sources_.size())
        return noColumn;
    return sources_[std::size_t(column)];
}

void ExportSnapshot::appendCellText(int row, int column, QString& out) const
{
    const int from = source(row, column);
    if (from == rowNumberColumn) {
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, row + 1).ptr;
        out.append(QLatin1String(digits, end - digits));
        return;
    }
    const int at = from < 0 ? -1 : place(row);
    if (at < 0 || !reader_->appendText(at, from, out))
        out += cellText(row, column);
}

void ExportSnapshot::rowUtf8(int row, ByteView* fields, QByteArray* scratch) const
{
    const int columns = columnCount();
    const int at = place(row);
    const bool inside = at >= 0;
    for (int column = 0; column < columns; ++column) {
        const int from = inside && std::size_t(column) < sources_.size() ? sources_[std::size_t(column)] : noColumn;
        QByteArray& bytes = scratch[column];
        if (from == rowNumberColumn) {
            if (bytes.size() < 12)
                bytes.resize(12);
            fields[column] = {bytes.constData(), std::to_chars(bytes.data(), bytes.data() + bytes.size(), row + 1).ptr};
        } else if (from < 0 || !reader_->readUtf8(at, from, fields[column], bytes)) {
            bytes.resize(0);
            ExportStream::appendUtf8(bytes, cellText(row, column));
            fields[column] = bytes;
        }
    }
}

void ExportSnapshot::readCell(int row, int column, ExportCell& cell) const
{
    if (row < 0 || row >= rowCount_ || column < 0 || column >= columns_.size()) {
        cell.kind = ExportCell::Kind::Empty;
        return;
    }
    const int source = columns_[column];
    if (source == rowNumberColumn) {
        cell.kind = ExportCell::Kind::Number;
        cell.number = row + 1;
        return;
    }
    if (form(column) != GridColumn::Form::Stored) {
        takeApart(value(row, column), cell);
        return;
    }
    cell.text.resize(0);
    qint64 whole = 0;
    const int at = place(row);
    const RowStore::CellKind kind =
        at < 0 ? RowStore::CellKind::Missing : reader_->readCell(at, source, cell.text, whole, cell.number);
    switch (kind) {
    case RowStore::CellKind::Missing:
    case RowStore::CellKind::Null:
        cell.kind = ExportCell::Kind::Empty;
        return;
    case RowStore::CellKind::NullText:
        cell.kind = ExportCell::Kind::Text;
        return;
    case RowStore::CellKind::Text:
        cell.kind = storedDates_ && StoredDateTime::parse(cell.text, cell.date, cell.time) ? ExportCell::Kind::DateTime
                                                                                           : ExportCell::Kind::Text;
        return;
    case RowStore::CellKind::Integer:
        cell.kind = ExportCell::Kind::Number;
        cell.number = double(whole);
        return;
    case RowStore::CellKind::Real:
        cell.kind = ExportCell::Kind::Number;
        return;
    case RowStore::CellKind::False:
    case RowStore::CellKind::True:
        cell.kind = ExportCell::Kind::Bool;
        cell.truth = kind == RowStore::CellKind::True;
        return;
    case RowStore::CellKind::Other:
        takeApart(value(row, column), cell);
        return;
    }
}

QString ExportSnapshot::cellText(int row, int column) const
{
    if (form(column) != GridColumn::Form::Stored)
        return text(value(row, column));
    // A stored date-time text is already the text a date-time is shown as.
    const QVariant cell = stored(row, column);
    if (cell.userType() == QMetaType::QString && !cell.isNull())
        return cell.toString();
    return text(cell);
}

} // namespace tevrok
