#include "maintenance/ProgressLabel.h"

#include <QLabel>

#include <algorithm>

namespace tevrok {

namespace {

// A widget's siblings are stacked in the order of their parent's children, the last on top.
QWidget* siblingAbove(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    if (parent == nullptr)
        return nullptr;
    const QObjectList& siblings = parent->children();
    const auto at = std::find(siblings.cbegin(), siblings.cend(), &widget);
    if (at == siblings.cend())
        return nullptr;
    for (auto next = at + 1; next != siblings.cend(); ++next) {
        if (auto* sibling = qobject_cast<QWidget*>(*next); sibling != nullptr && !sibling->isWindow())
            return sibling;
    }
    return nullptr;
}

} // namespace

ProgressLabel::ProgressLabel(QLabel* label) : label_(label) {}

ProgressLabel::~ProgressLabel()
{
    restore();
}

void ProgressLabel::show(const QString& text)
{
    if (label_ == nullptr)
        return;
    if (!showing_) {
        showing_ = true;
        caption_ = label_->text();
        geometry_ = label_->geometry();
        minimumSize_ = label_->minimumSize();
        maximumSize_ = label_->maximumSize();
        filledBackground_ = label_->autoFillBackground();
        above_ = siblingAbove(*label_);
        // Over the neighbour's text, a transparent label would not be readable.
        label_->setAutoFillBackground(true);
        label_->raise();
    }
    label_->setText(text);
    // Wider as the text grows, never narrower while it is shown: the numbers do not jump about.
    const int width = std::max(label_->width(), label_->sizeHint().width());
    // In a layout the minimum width makes the room; placed freely, the resize does.
    label_->setMaximumWidth(std::max(width, maximumSize_.width()));
    label_->setMinimumWidth(width);
    label_->resize(width, label_->height());
    label_->repaint();
}

void ProgressLabel::restore()
{
    if (!showing_)
        return;
    showing_ = false;
    if (label_ == nullptr)
        return;
    label_->setText(caption_);
    label_->setMinimumSize(minimumSize_);
    label_->setMaximumSize(maximumSize_);
    label_->setGeometry(geometry_);
    label_->setAutoFillBackground(filledBackground_);
    if (above_ != nullptr)
        label_->stackUnder(above_);
}

} // namespace tevrok
