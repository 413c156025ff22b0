#include "platform/FileReplacement.h"
#include "platform/windows/ChildProcess.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using tevrok::platform::FileReplacement;
using tevrok::platform::WideString;

namespace {

// A fresh folder under the temporary folder.
std::string freshFolder(const char* name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::string folder = WideString::toUtf8(temp) + name;
    CreateDirectoryW(WideString::fromUtf8(folder).c_str(), nullptr);
    return folder;
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideString::fromUtf8(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = WideString::toUtf8(found.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void put(const std::string& path, const std::string& content)
{
    const HANDLE file = CreateFileW(WideString::fromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
    CloseHandle(file);
}

std::string contentOf(const std::string& path)
{
    const HANDLE file = CreateFileW(WideString::fromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

void removeFolder(const std::string& folder)
{
    for (const std::string& name : entriesOf(folder)) {
        const std::wstring path = WideString::fromUtf8(folder + "\\" + name);
        if (!DeleteFileW(path.c_str()))
            RemoveDirectoryW(path.c_str());
    }
    RemoveDirectoryW(WideString::fromUtf8(folder).c_str());
}

// A folder that refuses new files, as a read-only installation folder does.
class RefusingFolder : public FileReplacement {
public:
    using FileReplacement::FileReplacement;

protected:
    int createTemporary(const std::string&, const std::string&, std::string&, Handle&) override
    {
        return int(ERROR_ACCESS_DENIED);
    }
};

} // namespace

WIN_TEST(ReplacementWritesTheWholeFileWithNothingBeside)
{
    const std::string folder = freshFolder("tevrok-replace");
    const std::string path = folder + "\\export.csv";
    FileReplacement(path).write("a,b\r\n1,2\r\n");
    CHECK_EQ(contentOf(path), std::string("a,b\r\n1,2\r\n"));
    FileReplacement(path).write("a\r\n");
    CHECK_EQ(contentOf(path), std::string("a\r\n"));
    RefusingFolder(path).write("longer than before\r\n");
    CHECK_EQ(contentOf(path), std::string("longer than before\r\n"));
    RefusingFolder(path).write("x");
    CHECK_EQ(contentOf(path), std::string("x"));
    CHECK(entriesOf(folder) == std::vector<std::string>{"export.csv"});
    removeFolder(folder);
}

WIN_TEST(ReplacementThatCannotBeMadeLeavesEverythingAsItWas)
{
    const std::string folder = freshFolder("tevrok-replace-fail");
    CreateDirectoryW(WideString::fromUtf8(folder + "\\a folder").c_str(), nullptr);
    put(folder + "\\locked.xls", "old");
    const HANDLE holder = CreateFileW(WideString::fromUtf8(folder + "\\locked.xls").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const struct {
        std::string path;
        bool refusing;
        FileReplacement::Step step;
    } cases[] = {
        {folder + "\\a folder", false, FileReplacement::Step::Create},
        {folder + "\\missing\\export.csv", false, FileReplacement::Step::Create},
        {folder + "\\not there.ini", true, FileReplacement::Step::Create},
        // Held open by another program without sharing its deletion, as a spreadsheet does.
        {folder + "\\locked.xls", false, FileReplacement::Step::Write},
    };
    for (const auto& c : cases) {
        bool failed = false;
        try {
            if (c.refusing)
                RefusingFolder(c.path).write("new");
            else
                FileReplacement(c.path).write("new");
        } catch (const FileReplacement::Failure& failure) {
            failed = true;
            CHECK(failure.step() == c.step);
            CHECK(std::string(failure.what()).size() > 0);
        }
        CHECK(failed);
    }
    CloseHandle(holder);
    CHECK_EQ(contentOf(folder + "\\locked.xls"), std::string("old"));
    CHECK(entriesOf(folder) == (std::vector<std::string>{"a folder", "locked.xls"}));
    removeFolder(folder);
}

// A process ended in the middle of a replacement leaves its new file beside the old one; what is
// left of such replacements of the file goes when asked, and nothing else in the folder does.
WIN_TEST(LeftoversOfReplacementsEndedMidwayAreRemovedAndNothingElse)
{
    const std::string folder = freshFolder("tevrok-leftovers");
    put(folder + "\\TEVROK.NEW", "the last download");
    put(folder + "\\TEVROK.NEW.old", "not a leftover");
    put(folder + "\\tumbel.ini.abcdef.tmp", "not a leftover");
    for (int run = 0; run < 2; ++run)
        CHECK_EQ(
            tevrok::wintest::ChildProcess::runSelf({L"replace-and-end", WideString::fromUtf8(folder), L"TEVROK.NEW"}),
            0);
    CHECK_EQ(entriesOf(folder).size(), std::size_t(5));
    FileReplacement::removeLeftovers(tevrok::platform::OwnFile(folder, "TEVROK.NEW"));
    std::vector<std::string> left = entriesOf(folder);
    std::sort(left.begin(), left.end());
    CHECK(left == (std::vector<std::string>{"TEVROK.NEW", "TEVROK.NEW.old", "tumbel.ini.abcdef.tmp"}));
    CHECK_EQ(contentOf(folder + "\\TEVROK.NEW"), std::string("the last download"));
    removeFolder(folder);
}
