#include "platform/Termination.h"

#include <windows.h>

namespace tevrok::platform {

namespace {

BOOL WINAPI noteTermination(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console or logging off: the system's own handling
    Termination::request();
    return TRUE;
}

} // namespace

void Termination::watch()
{
    SetConsoleCtrlHandler(noteTermination, TRUE);
}

} // namespace tevrok::platform
