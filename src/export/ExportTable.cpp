#include "export/ExportTable.h"

#include "data/DataSetModel.h"
#include "export/ExportSnapshot.h"
#include "export/ExportStream.h"

#include <QDateTime>

namespace tevrok {

QString ExportTable::text(const QVariant& value)
{
    return DataSetModel::displayText(value);
}

void ExportTable::rowUtf8(int row, ByteView* fields, QByteArray* scratch) const
{
    const int columns = columnCount();
    for (int column = 0; column < columns; ++column) {
        scratch[column].resize(0);
        ExportStream::appendUtf8(scratch[column], cellText(row, column));
        fields[column] = scratch[column];
    }
}

void ExportTable::readCell(int row, int column, ExportCell& cell) const
{
    takeApart(value(row, column), cell);
}

void ExportTable::takeApart(const QVariant& value, ExportCell& cell)
{
    if (isEmpty(value)) {
        cell.kind = ExportCell::Kind::Empty;
        return;
    }
    switch (value.userType()) {
    case QMetaType::QString:
        cell.kind = ExportCell::Kind::Text;
        cell.text = value.toString();
        return;
    case QMetaType::Bool:
        cell.kind = ExportCell::Kind::Bool;
        cell.truth = value.toBool();
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        cell.kind = ExportCell::Kind::Number;
        cell.number = value.toDouble();
        return;
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        cell.kind = ExportCell::Kind::DateTime;
        cell.date = at.date();
        cell.time = at.time();
        return;
    }
    case QMetaType::QDate:
        cell.kind = ExportCell::Kind::Date;
        cell.date = value.toDate();
        return;
    default:
        cell.kind = ExportCell::Kind::Other;
        cell.value = value;
        return;
    }
}

std::unique_ptr<ExportSnapshot> ExportTable::snapshot() const
{
    return std::make_unique<ExportSnapshot>(*this);
}

} // namespace tevrok
