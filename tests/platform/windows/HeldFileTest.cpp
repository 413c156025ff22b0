#include "platform/HeldFile.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <string>

using tevrok::platform::HeldFile;
using tevrok::platform::OwnFile;
using tevrok::platform::WideString;

namespace {

std::string freshFile(const char* folderName, const std::string& content)
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::string folder = WideString::toUtf8(temp) + folderName;
    CreateDirectoryW(WideString::fromUtf8(folder).c_str(), nullptr);
    const std::string path = folder + "\\TEVROK.NEW";
    const HANDLE file = CreateFileW(WideString::fromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(file);
    return folder;
}

} // namespace

// The checked download is held from its check until the program ends: while it is, nobody may
// write, rename or delete it, and reading it (the update script's copy) still works.
WIN_TEST(AHeldFileCanBeReadButNotWrittenRenamedOrDeleted)
{
    const std::string folder = freshFile("tevrok-held", "the new build");
    const std::string path = folder + "\\TEVROK.NEW";
    const std::wstring wide = WideString::fromUtf8(path);
    {
        const HeldFile held(OwnFile(folder, "TEVROK.NEW"));
        CHECK_EQ(held.read(1024), std::string("the new build"));
        const HANDLE writer = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(writer == INVALID_HANDLE_VALUE);
        CHECK_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        CHECK(!DeleteFileW(wide.c_str()));
        CHECK(!MoveFileExW(wide.c_str(), WideString::fromUtf8(folder + "\\elsewhere").c_str(), 0));
        const HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(reader != INVALID_HANDLE_VALUE);
        CloseHandle(reader);
        CHECK_EQ(held.read(1024), std::string("the new build"));
    }
    CHECK(DeleteFileW(wide.c_str()));
    RemoveDirectoryW(WideString::fromUtf8(folder).c_str());
}
