#include "platform/ScriptStart.h"

#include "platform/windows/WideString.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tevrok::platform {

namespace {

std::wstring commandProcessor()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"ComSpec", path, MAX_PATH + 1);
    if (length > 0 && length <= MAX_PATH)
        return path;
    const UINT folder = GetSystemDirectoryW(path, MAX_PATH + 1);
    if (folder == 0 || folder > MAX_PATH)
        return L"cmd.exe";
    return std::wstring(path) + L"\\cmd.exe";
}

} // namespace

bool ScriptStart::start(const std::string& scriptPath)
{
    // The command processor itself rather than the shell's "open" of the file: a site that
    // has made editing the default action for .cmd files must still get its update run.
    // /d leaves out the AutoRun commands of the registry, which could change the directory
    // the script's relative file names depend on. The outer quotes keep cmd's own quote
    // rule from eating the ones around a path with blanks.
    const std::wstring program = commandProcessor();
    std::wstring commandLine = L"\"" + program + L"\" /d /c \"\"" + WideString::fromUtf8(scriptPath) + L"\"\"";
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A console of its own: the script's TIMEOUT waits for a key in it, and the console
    // stays when the program that started it is ended by the script.
    const BOOL started = CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                                        nullptr, nullptr, &startup, &process);
    if (!started)
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace tevrok::platform
