#pragma once

#include "widgets/GridColumn.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <optional>

namespace tevrok {

// The columns a data grid shows, laid over the data set's model: column i of this model is
// the window's column i, taken from the source column whose header names its field. Rows are
// the source's rows one for one; nothing is copied, every cell is read from the source when it
// is painted.
class GridColumnModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The text colour of a row, or nothing for the grid's ordinary colour.
    using RowTextColour = std::function<std::optional<QColor>(int row)>;

    explicit GridColumnModel(QObject* parent = nullptr);

    // The source's horizontal header (DisplayRole) gives the field names. nullptr shows no rows.
    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return source_; }

    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }

    // The source column behind a column, -1 for the row-number column and for a field the
    // source does not have.
    int sourceColumn(int column) const;
    bool isRowNumberColumn(int column) const;
    // The first column showing that field (ignoring case), -1 when none does.
    int columnOfField(const QString& fieldName) const;

    void setRowTextColour(RowTextColour colour);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // Every role of the source cell; DisplayRole of the row-number column is the row's 1-based
    // position; ForegroundRole is the row's text colour when the hook gives one.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A flag as a column of the form YesNo shows it: 是, 否, or empty without a value.
    static QString yesNoText(const QVariant& flag);
    // Horizontal: the columns' titles. Vertical: nothing, the grid's row indicator has no text.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Selectable and enabled, never editable: the grids are read-only.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The source's further rows (a list read a page at a time), asked for as the view scrolls
    // to its end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void connectSource();
    void resolveFields();
    void fieldsMoved();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void sourceLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& parents,
                                      QAbstractItemModel::LayoutChangeHint hint);
    void sourceLayoutChanged(const QList<QPersistentModelIndex>& parents, QAbstractItemModel::LayoutChangeHint hint);

    QPointer<QAbstractItemModel> source_;
    QList<QMetaObject::Connection> sourceConnections_;
    QList<GridColumn> columns_;
    QList<int> sourceColumns_;
    RowTextColour rowTextColour_;
    // Across a source layout change: our persistent indexes and the source rows they stood on.
    QModelIndexList layoutIndexes_;
    QList<QPersistentModelIndex> layoutSourceRows_;
};

} // namespace tevrok
