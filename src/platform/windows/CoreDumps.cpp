#include "platform/CoreDumps.h"

#include <windows.h>

namespace tevrok::platform {

namespace {

// Windows Error Reporting writes its dumps after the process's own filter has declined the
// crash; ending the process here leaves it nothing to write.
LONG WINAPI endWithoutReport(EXCEPTION_POINTERS* exception)
{
    TerminateProcess(GetCurrentProcess(), exception ? exception->ExceptionRecord->ExceptionCode : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void CoreDumps::disable()
{
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&endWithoutReport);
}

} // namespace tevrok::platform
