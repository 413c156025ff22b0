#include "data/DataSetModel.h"

#include "data/DataSet.h"

#include <QDate>
#include <QDateTime>

namespace tevrok {

DataSetModel::DataSetModel(DataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), dataSet_(dataSet), columns_(dataSet.fieldCount())
{
    connect(&dataSet_, &DataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(&dataSet_, &DataSet::reset, this, [this] {
        columns_ = dataSet_.fieldCount();
        endResetModel();
    });
    connect(&dataSet_, &DataSet::rowChanged, this, [this](int row) {
        if (columns_ > 0)
            emit dataChanged(index(row, 0), index(row, columns_ - 1));
    });
    connect(&dataSet_, &DataSet::aboutToRemoveRow, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&dataSet_, &DataSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(&dataSet_, &DataSet::aboutToAppendRows, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(&dataSet_, &DataSet::rowsAppended, this, [this] { endInsertRows(); });
    connect(&dataSet_, &DataSet::currentRowChanged, this, &DataSetModel::currentRowChanged);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : dataSet_.recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    // Between the data set's aboutToReset and reset its fields are already new; the model
    // keeps its own count until the reset ends.
    return parent.isValid() ? 0 : columns_;
}

QString DataSetModel::displayText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.userType()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    QVariant value = dataSet_.valueAt(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(value);
    case Qt::EditRole:
        return value;
    case Qt::CheckStateRole:
        if (value.userType() == QMetaType::Bool)
            return value.toBool() && !value.isNull() ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_)
        return dataSet_.fieldNames().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && dataSet_.hasMoreRows();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        dataSet_.fetchMoreRows();
}

int DataSetModel::currentRow() const
{
    return dataSet_.currentRowIndex();
}

void DataSetModel::setCurrentRow(int row)
{
    // A view reports "no current row" while the data set closes or empties: nothing to move to.
    if (row < 0 || !dataSet_.isOpen() || row >= dataSet_.recordCount() || row == dataSet_.currentRowIndex())
        return;
    dataSet_.moveTo(row + 1);
}

} // namespace tevrok
