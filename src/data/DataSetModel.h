#pragma once

#include <QAbstractTableModel>

namespace tevrok {

class DataSet;

// A read-only table model over a data set: one column per field (headed by the field name),
// one row per record. It holds no copy; it follows the data set's notifications.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet& dataSet, QObject* parent = nullptr);

    DataSet& dataSet() const { return dataSet_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the field's text (NULL empty, date-times "yyyy-MM-dd HH:mm:ss", bits
    // "True"/"False"); EditRole: the stored value; CheckStateRole for bits.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The data set's further rows, asked for as the view scrolls to the end; they come later.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The model row of the data set's current record, -1 when there is none.
    int currentRow() const;
    // Makes the record shown in that model row current.
    void setCurrentRow(int row);

    static QString displayText(const QVariant& value);

signals:
    // The data set's current record moved to this model row (-1: none).
    void currentRowChanged(int row);

private:
    DataSet& dataSet_;
    int columns_ = 0;
};

} // namespace tevrok
