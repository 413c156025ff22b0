#include "widgets/GridColumnModel.h"

#include <QBrush>
#include <QHash>

#include <utility>

namespace tevrok {

GridColumnModel::GridColumnModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridColumnModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    for (const QMetaObject::Connection& connection : std::as_const(sourceConnections_))
        disconnect(connection);
    sourceConnections_.clear();
    source_ = source;
    connectSource();
    resolveFields();
    endResetModel();
}

void GridColumnModel::connectSource()
{
    if (source_ == nullptr)
        return;
    QAbstractItemModel* source = source_;
    auto& c = sourceConnections_;
    // Only the top level is shown: the data sets are flat tables.
    c << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    c << connect(source, &QAbstractItemModel::modelReset, this, [this] {
        resolveFields();
        endResetModel();
    });
    c << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                 [this](const QModelIndex& parent, int first, int last) {
                     if (!parent.isValid())
                         beginInsertRows({}, first, last);
                 });
    c << connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (!parent.isValid())
            endInsertRows();
    });
    c << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                 [this](const QModelIndex& parent, int first, int last) {
                     if (!parent.isValid())
                         beginRemoveRows({}, first, last);
                 });
    c << connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
        if (!parent.isValid())
            endRemoveRows();
    });
    c << connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
                 [this](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
                     if (!from.isValid() && !to.isValid())
                         beginMoveRows({}, first, last, {}, row);
                 });
    c << connect(source, &QAbstractItemModel::rowsMoved, this,
                 [this](const QModelIndex& from, int, int, const QModelIndex& to) {
                     if (!from.isValid() && !to.isValid())
                         endMoveRows();
                 });
    // A change of the source's columns moves fields under the window's columns; the rows stay.
    c << connect(source, &QAbstractItemModel::columnsInserted, this, &GridColumnModel::fieldsMoved);
    c << connect(source, &QAbstractItemModel::columnsRemoved, this, &GridColumnModel::fieldsMoved);
    c << connect(source, &QAbstractItemModel::columnsMoved, this, &GridColumnModel::fieldsMoved);
    c << connect(source, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation orientation) {
        if (orientation == Qt::Horizontal)
            fieldsMoved();
    });
    c << connect(source, &QAbstractItemModel::dataChanged, this, &GridColumnModel::sourceDataChanged);
    c << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                 &GridColumnModel::sourceLayoutAboutToBeChanged);
    c << connect(source, &QAbstractItemModel::layoutChanged, this, &GridColumnModel::sourceLayoutChanged);
    c << connect(source, &QObject::destroyed, this, [this] {
        // source_ is already null here, so the views see an empty model after the reset.
        beginResetModel();
        sourceConnections_.clear();
        resolveFields();
        endResetModel();
    });
}

void GridColumnModel::setColumns(const QList<GridColumn>& columns)
{
    beginResetModel();
    columns_ = columns;
    resolveFields();
    endResetModel();
}

void GridColumnModel::resolveFields()
{
    QHash<QString, int> fields;
    if (source_ != nullptr) {
        const int count = source_->columnCount();
        // Backwards, so that of two fields with the same name the first one wins.
        for (int column = count - 1; column >= 0; --column) {
            const QString name = source_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            fields.insert(name.toCaseFolded(), column);
        }
    }
    sourceColumns_.clear();
    sourceColumns_.reserve(columns_.size());
    for (const GridColumn& column : std::as_const(columns_)) {
        if (column.fieldName.isEmpty())
            sourceColumns_.append(-1);
        else
            sourceColumns_.append(fields.value(column.fieldName.toCaseFolded(), -1));
    }
}

void GridColumnModel::fieldsMoved()
{
    resolveFields();
    const int rows = rowCount();
    if (rows > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

void GridColumnModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QVector<int>& roles)
{
    if (topLeft.parent().isValid() || columns_.isEmpty())
        return;
    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columnCount() - 1), roles);
}

void GridColumnModel::sourceLayoutAboutToBeChanged(const QList<QPersistentModelIndex>&,
                                                   QAbstractItemModel::LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged({}, hint);
    layoutIndexes_ = persistentIndexList();
    layoutSourceRows_.clear();
    layoutSourceRows_.reserve(layoutIndexes_.size());
    for (const QModelIndex& ours : std::as_const(layoutIndexes_))
        layoutSourceRows_.append(QPersistentModelIndex(source_->index(ours.row(), 0)));
}

void GridColumnModel::sourceLayoutChanged(const QList<QPersistentModelIndex>&,
                                          QAbstractItemModel::LayoutChangeHint hint)
{
    for (qsizetype i = 0; i < layoutIndexes_.size(); ++i) {
        const QModelIndex& ours = layoutIndexes_.at(i);
        const QPersistentModelIndex& sourceRow = layoutSourceRows_.at(i);
        changePersistentIndex(ours, sourceRow.isValid() ? index(sourceRow.row(), ours.column()) : QModelIndex());
    }
    layoutIndexes_.clear();
    layoutSourceRows_.clear();
    emit layoutChanged({}, hint);
}

int GridColumnModel::sourceColumn(int column) const
{
    return column >= 0 && column < sourceColumns_.size() ? sourceColumns_.at(column) : -1;
}

bool GridColumnModel::isRowNumberColumn(int column) const
{
    return column >= 0 && column < columns_.size() && columns_.at(column).fieldName.isEmpty();
}

int GridColumnModel::columnOfField(const QString& fieldName) const
{
    if (fieldName.isEmpty())
        return -1;
    for (qsizetype column = 0; column < columns_.size(); ++column) {
        if (columns_.at(column).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(column);
    }
    return -1;
}

void GridColumnModel::setRowTextColour(RowTextColour colour)
{
    rowTextColour_ = std::move(colour);
    const int rows = rowCount();
    if (rows > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::ForegroundRole});
}

int GridColumnModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || source_ == nullptr)
        return 0;
    return source_->rowCount();
}

int GridColumnModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || source_ == nullptr)
        return {};
    if (role == Qt::ForegroundRole && rowTextColour_) {
        if (const std::optional<QColor> colour = rowTextColour_(index.row()))
            return QBrush(*colour);
    }
    const int column = index.column();
    if (isRowNumberColumn(column)) {
        // Plain decimal text: an int would be shown with the locale's group separators.
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row() + 1)) : QVariant();
    }
    const int field = sourceColumn(column);
    if (field < 0)
        return {};
    const QModelIndex sourceIndex = source_->index(index.row(), field);
    if (columns_.at(column).form == GridColumn::Form::YesNo) {
        // A text, whichever type the server gives the flag (a bit, an integer), and no check box.
        if (role == Qt::CheckStateRole)
            return {};
        if (role == Qt::DisplayRole)
            return yesNoText(source_->data(sourceIndex, Qt::EditRole));
    }
    return source_->data(sourceIndex, role);
}

QString GridColumnModel::yesNoText(const QVariant& flag)
{
    if (!flag.isValid() || flag.isNull())
        return QString();
    return flag.toBool() ? QStringLiteral("是") : QStringLiteral("否");
}

QVariant GridColumnModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_.at(section).title;
    return {};
}

Qt::ItemFlags GridColumnModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool GridColumnModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && source_ && source_->canFetchMore({});
}

void GridColumnModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && source_)
        source_->fetchMore({});
}

} // namespace tevrok
