/*
 * Checks once, at construction, that each gated command is there, then keeps it as a guarded
 * pointer, so later switching skips one destroyed meanwhile.
 */
#include "access/GatedCommands.h"

#include <stdexcept>
#include <string>

namespace tevrok {

namespace {

// Runs in the constructor's initialiser list, so a null pointer throws before any GatedCommands
// object exists; name serves only the error text.
template <class Command> Command* required(Command* command, const char* name)
{
    if (!command)
        throw std::logic_error(std::string("The gated command ") + name + " is missing");
    return command;
}

// A template because QWidget and QAction each declare their own setEnabled, with no common base
// offering it.
template <class Command> void setEnabled(const QPointer<Command>& command, bool enabled)
{
    if (command)
        command->setEnabled(enabled);
}

} // namespace

GatedCommands::GatedCommands(const Commands& commands)
    : saveRegisterRow_(required(commands.saveRegisterRow, "Button4")),
      deleteRegisterRow_(required(commands.deleteRegisterRow, "Button8")),
      saveSettings_(required(commands.saveSettings, "Button11")),
      exportSendLog_(required(commands.exportSendLog, "Button13")),
      exportRegister_(required(commands.exportRegister, "Button14")),
      exportUploadList_(required(commands.exportUploadList, "Button15")), withdraw_(required(commands.withdraw, "N10"))
{
}

void GatedCommands::setAllEnabled(bool enabled)
{
    // withdraw_ cannot join this list: it guards a QAction, not a QWidget.
    for (const QPointer<QWidget>* command : {&saveRegisterRow_, &deleteRegisterRow_, &saveSettings_, &exportSendLog_,
                                             &exportRegister_, &exportUploadList_})
        setEnabled(*command, enabled);
    setEnabled(withdraw_, enabled);
}

void GatedCommands::withdrawEditing()
{
    // Within this class, only setAllEnabled(true) enables these three again.
    setEnabled(saveRegisterRow_, false);
    setEnabled(deleteRegisterRow_, false);
    setEnabled(saveSettings_, false);
}

} // namespace tevrok
