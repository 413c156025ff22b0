#pragma once

#include "widgets/GridColumn.h"

#include <QVariant>

namespace tevrok {

// The value an export writes for a stored value of a grid column, after the column's form.
class ExportCellForm {
public:
    static QVariant value(GridColumn::Form form, const QVariant& stored);

    // A text that is a plain decimal number ("101", "-3", "12.50") as that number: a whole
    // number as qlonglong, one with a fraction as double. Anything else (blanks, a plus sign, a
    // grouping comma, an empty text, a number too long for a double's digits) is
    // given back unchanged.
    static QVariant number(const QVariant& stored);
};

} // namespace tevrok
