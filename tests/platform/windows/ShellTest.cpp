#include "platform/ComApartment.h"
#include "platform/ScriptStart.h"
#include "platform/ShellOpen.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <cstdio>
#include <string>

using tevrok::platform::ComApartment;
using tevrok::platform::ScriptStart;
using tevrok::platform::ShellOpen;
using tevrok::platform::WideString;

namespace {

// A fresh folder under the temporary folder, made the current directory while it lives.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const char* name)
    {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        path_ = WideString::toUtf8(temp) + name + "-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryW(WideString::fromUtf8(path_).c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH + 1, previous_);
        SetCurrentDirectoryW(WideString::fromUtf8(path_).c_str());
    }
    ~ScratchDirectory() { SetCurrentDirectoryW(previous_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    wchar_t previous_[MAX_PATH + 1] = {};
};

void writeFile(const std::string& path, const std::string& content)
{
    FILE* file = _wfopen(WideString::fromUtf8(path).c_str(), L"wb");
    if (!file)
        return;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// The file's content once it has one, waiting up to ten seconds for the script that writes it.
std::string awaitFile(const std::string& path)
{
    for (int i = 0; i < 200; ++i) {
        FILE* file = _wfopen(WideString::fromUtf8(path).c_str(), L"rb");
        if (file) {
            char buffer[256];
            const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
            std::fclose(file);
            if (got > 0)
                return std::string(buffer, got);
        }
        Sleep(50);
    }
    return {};
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

WIN_TEST(ScriptRunsInTheCurrentDirectoryWithoutBeingWaitedFor)
{
    const ScratchDirectory scratch("tevrok-script");
    CreateDirectoryW(L"update files", nullptr);
    // The script names its output relative to where it runs, as the update script does.
    writeFile(scratch.path() + "\\update files\\run it.cmd", "@echo off\r\ncd > started.txt\r\n");
    const std::string marker = scratch.path() + "\\started.txt";
    DeleteFileW(WideString::fromUtf8(marker).c_str());

    CHECK(ScriptStart::start("update files\\run it.cmd"));
    CHECK_EQ(trimmed(awaitFile(marker)), scratch.path());
}

WIN_TEST(MissingScriptStillStartsTheCommandProcessor)
{
    // The command processor reports the missing file in its own window; the program only
    // learns that it started.
    const ScratchDirectory scratch("tevrok-noscript");
    CHECK(ScriptStart::start("no such script.cmd"));
}

// A file type whose "open" copies the file, standing in for the spreadsheet program an
// exported list opens in. Registered for the machine: Wine does not merge the user's own
// classes into HKEY_CLASSES_ROOT. The test runs in a Wine prefix made for it.
void registerCopyingFileType(const std::wstring& extension, const std::wstring& copyPath)
{
    const std::wstring type = L"Tevrok.TestExport";
    const std::wstring command = L"cmd.exe /d /c copy \"%1\" \"" + copyPath + L"\"";
    const auto setDefault = [](const std::wstring& key, const std::wstring& value) {
        HKEY handle = nullptr;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    };
    setDefault(extension, type);
    setDefault(type + L"\\shell\\open\\command", command);
}

WIN_TEST(ShellOpensAFileWithItsDefaultAction)
{
    const ComApartment com;
    const ScratchDirectory scratch("tevrok-open");
    const std::string copy = scratch.path() + "\\opened copy.txt";
    registerCopyingFileType(L".tevrokexport", WideString::fromUtf8(copy));
    const std::string file = scratch.path() + "\\导出 结果.tevrokexport";
    writeFile(file, "stationNo,tzh\r\n");
    CHECK(ShellOpen::open(file));
    CHECK_EQ(awaitFile(copy), std::string("stationNo,tzh\r\n"));

    CHECK(!ShellOpen::open(scratch.path() + "\\no such export.xls"));
}
