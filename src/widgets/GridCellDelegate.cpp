#include "widgets/GridCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace tevrok {

namespace {
// Ideographs, digits and a letter with a descender: the extremes of what the grids show.
const QString inkSample = QStringLiteral("国用0g");
constexpr int padding = 1;
constexpr int gridLine = 1;
} // namespace

GridCellDelegate::Ink GridCellDelegate::inkOf(const QFontMetrics& metrics)
{
    const QRect ink = metrics.tightBoundingRect(inkSample);
    return {ink.top(), ink.height()};
}

int GridCellDelegate::baseline(const QRect& area, const QFontMetrics& metrics)
{
    const Ink ink = inkOf(metrics);
    return area.top() + (area.height() - ink.height + 1) / 2 - ink.top;
}

int GridCellDelegate::rowHeight(const QFontMetrics& metrics)
{
    return inkOf(metrics).height + 2 * padding + gridLine;
}

int GridCellDelegate::textMargin(const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // As the default delegate keeps its text off the edges.
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // Background, selection and focus as usual; the text below.
    cell.text.clear();
    const QWidget* widget = cell.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    const QPalette::ColorRole role = (cell.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    QPalette::ColorGroup group = QPalette::Disabled;
    if (cell.state & QStyle::State_Enabled)
        group = (cell.state & QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive;
    if (cell.state & QStyle::State_HasFocus) {
        // The cell the keyboard is on, in a row selected whole: a dotted frame in the text's
        // colour, which the styles' own focus frame (the highlight's colour, and only after a
        // key moved the focus) does not show on the highlight.
        painter->save();
        painter->setPen(QPen(cell.palette.color(group, role), 1, Qt::DotLine));
        painter->drawRect(cell.rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }
    if (text.isEmpty())
        return;

    const int margin = textMargin(widget);
    const QRect area = cell.rect.adjusted(margin, 0, -margin, 0);
    const QString shown = cell.fontMetrics.elidedText(text, cell.textElideMode, area.width());
    int x = area.left();
    const int width = cell.fontMetrics.horizontalAdvance(shown);
    if (cell.displayAlignment & Qt::AlignRight)
        x = area.right() + 1 - width;
    else if (cell.displayAlignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - width) / 2;

    painter->save();
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, role));
    painter->drawText(QPoint(x, baseline(cell.rect, cell.fontMetrics)), shown);
    painter->restore();
}

} // namespace tevrok
