#include "widgets/PickerSectionClick.h"

#include "qtcompat/EventPosition.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMouseEvent>

#include <stdexcept>

namespace tevrok {

PickerSectionClick::PickerSectionClick(QDateTimeEdit* picker, QLineEdit* text)
    : QObject(picker), picker_(picker), text_(text)
{
    text_->installEventFilter(this);
}

void PickerSectionClick::install(QDateTimeEdit* picker)
{
    // The picker's own text field; the calendar of a popup picker is a window of its own.
    auto* text = picker->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (!text)
        throw std::logic_error("A date or time picker without its text field");
    new PickerSectionClick(picker, text);
}

bool PickerSectionClick::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != text_ || event->type() != QEvent::MouseButtonPress)
        return QObject::eventFilter(watched, event);
    const auto* press = static_cast<const QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton || press->modifiers() != Qt::NoModifier || !picker_->isEnabled())
        return QObject::eventFilter(watched, event);

    if (!picker_->hasFocus())
        picker_->setFocus(Qt::MouseFocusReason);
    // Placing the cursor makes the section under it the picker's current one.
    text_->setCursorPosition(text_->cursorPositionAt(positionOf(*press).toPoint()));
    picker_->setSelectedSection(picker_->currentSection());
    // The edit does not see this press: a press inside the selection it had would start a
    // drag that its release ends by taking the new selection away.
    return true;
}

} // namespace tevrok
