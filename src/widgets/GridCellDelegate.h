#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

namespace tevrok {

// Paints a data grid's cells as the default delegate does, except that a cell's text line is
// placed by the ink of its characters rather than by the font's line height. The program's CJK
// face has a line a third taller than its characters; centred by the line, a row of one text
// line and a small padding would cut the characters' feet off.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the characters of a text line reach, relative to its baseline: top (negative, above
    // the baseline) and height in pixels. Taken from ideographs, digits and a descender.
    struct Ink {
        int top = 0;
        int height = 0;
    };
    static Ink inkOf(const QFontMetrics& metrics);
    // The baseline that centres a line's ink in the rectangle.
    static int baseline(const QRect& area, const QFontMetrics& metrics);
    // A row of one text line and one pixel above and below it, plus the grid line.
    static int rowHeight(const QFontMetrics& metrics);

    // The space between a cell's edge and its text, on either side.
    static int textMargin(const QWidget* widget);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tevrok
