#include "access/GatedCommands.h"

#include <QAction>
#include <QWidget>

namespace tevrok {

namespace {
// Button4, Button8 and Button11 lead the list.
constexpr std::size_t editingCommands = 3;
} // namespace

GatedCommands::GatedCommands(const std::array<QObject*, count>& commands)
{
    for (std::size_t i = 0; i < count; ++i)
        commands_[i] = commands[i];
}

GatedCommands GatedCommands::findIn(const QObject& window)
{
    std::array<QObject*, count> found{};
    for (std::size_t i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(names[i]);
        // The toolbar's buttons carry their actions' names, so a widget is looked for first.
        if (auto* widget = window.findChild<QWidget*>(name))
            found[i] = widget;
        else
            found[i] = window.findChild<QAction*>(name);
    }
    return GatedCommands(found);
}

void GatedCommands::setAllEnabled(bool enabled)
{
    for (const QPointer<QObject>& command : commands_)
        setEnabled(command, enabled);
}

void GatedCommands::withdrawEditing()
{
    for (std::size_t i = 0; i < editingCommands; ++i)
        setEnabled(commands_[i], false);
}

void GatedCommands::setEnabled(QObject* command, bool enabled)
{
    if (auto* widget = qobject_cast<QWidget*>(command))
        widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(command))
        action->setEnabled(enabled);
}

} // namespace tevrok
