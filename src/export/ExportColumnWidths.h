#pragma once

#include "qtcompat/Vector.h"

#include <QList>
#include <QString>

namespace tevrok {

class ExportTable;

// Column widths for the writers that lay out a page or a sheet, in character units: the widest
// title or value of each column, CJK and other wide characters counting twice, within limits
// so that one long address does not make a column as wide as the page.
class ExportColumnWidths {
public:
    static constexpr int minimum = 6;
    static constexpr int maximum = 50;

    static Vector<int> measure(const ExportTable& table);
    // The width of one text, its widest line.
    static int of(const QString& text);
};

} // namespace tevrok
