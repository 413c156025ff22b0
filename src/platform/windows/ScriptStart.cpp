#include "platform/ScriptStart.h"

#include "platform/windows/WideString.h"

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <optional>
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

// The script's path as cmd is to read it: relative to the current directory, where the script
// runs anyway, so that no folder above it stands on the command line, where cmd would expand a
// %VARIABLE% in its name (an installation in C:\%PATH%\Tevrok; %% is no escape there). Nothing
// when what is left still holds a '%'.
std::optional<std::wstring> pathForCmd(const std::wstring& path)
{
    wchar_t full[32768];
    wchar_t current[32768];
    const DWORD fullLength = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
    const DWORD currentLength = GetCurrentDirectoryW(DWORD(std::size(current)), current);
    if (fullLength == 0 || fullLength >= std::size(full) || currentLength == 0 || currentLength >= std::size(current))
        return std::nullopt;
    std::wstring folder(current, currentLength);
    if (folder.back() != L'\\')
        folder += L'\\';
    std::wstring shown(full, fullLength);
    if (shown.size() > folder.size() && _wcsnicmp(shown.c_str(), folder.c_str(), folder.size()) == 0)
        shown = L".\\" + shown.substr(folder.size());
    if (shown.find(L'%') != std::wstring::npos)
        return std::nullopt;
    return shown;
}

} // namespace

bool ScriptStart::start(const std::string& scriptPath)
{
    const std::optional<std::wstring> script = pathForCmd(WideString::fromUtf8(scriptPath));
    if (!script)
        return false;
    // The command processor itself rather than the shell's "open" of the file: a site that
    // has made editing the default action for .cmd files must still get its update run.
    // /d leaves out the AutoRun commands of the registry, which could change the directory
    // the script's relative file names depend on. The outer quotes keep cmd's own quote
    // rule from eating the ones around a path with blanks.
    const std::wstring program = commandProcessor();
    std::wstring commandLine = L"\"" + program + L"\" /d /c \"\"" + *script + L"\"\"";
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
