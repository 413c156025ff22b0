#pragma once

#include "export/ExportTable.h"

#include <QStringList>
#include <QVariantList>

#include <vector>

namespace tevrok {

// An export table held in memory, for contents that are not a grid's.
class ListExportTable : public ExportTable {
public:
    ListExportTable(QString caption, QStringList titles);

    // Missing trailing values are empty cells; extra ones are ignored.
    void appendRow(QVariantList values);
    void setFooter(QVariantList values) { footer_ = std::move(values); }
    void reserve(int rows) { rows_.reserve(static_cast<std::size_t>(rows)); }

    QString caption() const override { return caption_; }
    int columnCount() const override { return static_cast<int>(titles_.size()); }
    QString columnTitle(int column) const override { return titles_.value(column); }
    int rowCount() const override { return static_cast<int>(rows_.size()); }
    QVariant value(int row, int column) const override;
    QVariant footerValue(int column) const override { return footer_.value(column); }

private:
    QString caption_;
    QStringList titles_;
    std::vector<QVariantList> rows_;
    QVariantList footer_;
};

} // namespace tevrok
