#pragma once

#include <QString>

namespace tevrok {

// One column of a data grid as the window lays it out.
struct GridColumn {
    QString title;
    // The data set's field shown in the column, matched ignoring case. Empty: the column shows
    // the 1-based position of each row instead of a field.
    QString fieldName;
    // In pixels; 0 or less takes the grid's default width.
    int width = 0;
    bool visible = true;
};

} // namespace tevrok
