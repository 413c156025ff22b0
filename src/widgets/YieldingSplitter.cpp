#include "widgets/YieldingSplitter.h"

#include <QResizeEvent>

#include <algorithm>

namespace tevrok {

YieldingSplitter::YieldingSplitter(QWidget* parent) : QSplitter(parent)
{
    // A drag of the handle is the user's choice of the second pane's size.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        if (count() == 2)
            secondWanted_ = sizes().at(1);
    });
}

void YieldingSplitter::setSecondPaneSize(int size)
{
    secondWanted_ = size;
    fit();
}

std::pair<int, int> YieldingSplitter::share(int total, int firstNeeds, int secondWanted, int secondMinimum)
{
    const int second = std::clamp(std::min(secondWanted, total - firstNeeds), std::min(secondMinimum, total),
                                  std::max(secondWanted, secondMinimum));
    return {total - second, second};
}

int YieldingSplitter::length(const QSize& size) const
{
    return orientation() == Qt::Vertical ? size.height() : size.width();
}

void YieldingSplitter::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    fit();
}

void YieldingSplitter::fit()
{
    if (count() != 2 || secondWanted_ < 0)
        return;
    QWidget* first = widget(0);
    QWidget* second = widget(1);
    const int total = length(size()) - handleWidth();
    if (total <= 0)
        return;
    const int needs = firstNeeds_ ? firstNeeds_() : length(first->minimumSizeHint());
    const int secondMinimum = std::max(length(second->minimumSizeHint()), length(second->minimumSize()));
    const auto [firstSize, secondSize] = share(total, needs, secondWanted_, secondMinimum);
    if (sizes() != QList<int>{firstSize, secondSize})
        setSizes({firstSize, secondSize});
}

} // namespace tevrok
