#include "widgets/EnterPressesButtons.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace tevrok {

void EnterPressesButtons::install(QWidget* window)
{
    // The key goes to the focused button first, which ignores Enter outside a dialog: the
    // application's filter sees it there.
    qApp->installEventFilter(new EnterPressesButtons(window));
}

EnterPressesButtons::EnterPressesButtons(QWidget* window) : QObject(window), window_(window) {}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button->window() != window_ || qobject_cast<QDialog*>(button->window()))
        return false;
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
        return false;
    if (!key->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}

} // namespace tevrok
