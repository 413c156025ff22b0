#include "platform/InstanceLock.h"
#include "platform/windows/ChildProcess.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <optional>
#include <string>

using tevrok::platform::InstanceLock;
using tevrok::platform::WideString;
using tevrok::wintest::ChildProcess;

namespace {

// A folder no other run of the tests uses, made.
std::string uniqueFolder(const char* leaf)
{
    const std::string parent =
        "C:\\Tevrok-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    const std::string folder = parent + "\\" + leaf + "\\";
    CreateDirectoryW(WideString::fromUtf8(parent).c_str(), nullptr);
    CreateDirectoryW(WideString::fromUtf8(folder).c_str(), nullptr);
    return folder;
}

// What a second process that starts from folder finds: 0 owned, 1 held by another, 2 failed.
int stateSeenByAnotherProcess(const std::string& folder)
{
    return ChildProcess::runSelf({L"lock-state", WideString::fromUtf8(folder)});
}

} // namespace

WIN_TEST(SecondStartFromTheSameFolderIsRefusedAndAnotherFolderIsGranted)
{
    const std::string folder = uniqueFolder("Tevrok");
    std::optional<InstanceLock> first(std::in_place, folder);
    REQUIRE(first->state() == InstanceLock::State::Owned);
    // The lock is a file in the installation folder itself.
    CHECK_EQ(first->path(), folder + "tevrok.lock");

    CHECK_EQ(stateSeenByAnotherProcess(folder), 1);
    // The same folder spelled in another case is the same installation on Windows.
    std::string otherCase = folder;
    CharUpperBuffA(otherCase.data(), static_cast<DWORD>(otherCase.size()));
    CHECK_EQ(stateSeenByAnotherProcess(otherCase), 1);
    CHECK_EQ(stateSeenByAnotherProcess(uniqueFolder("Second copy")), 0);

    first.reset();
    CHECK_EQ(stateSeenByAnotherProcess(folder), 0);
}

WIN_TEST(LockNamesCarryNoBackslashAndDependOnTheFolderOnly)
{
    const std::string longPath = "C:\\" + std::string(3000, 'x') + "\\";
    CHECK_EQ(InstanceLock::nameFor("C:\\Tevrok\\"), InstanceLock::nameFor("C:\\Tevrok\\"));
    CHECK(InstanceLock::nameFor("C:\\Tevrok\\") != InstanceLock::nameFor("D:\\Tevrok\\"));
    CHECK(InstanceLock::nameFor("C:\\水务\\") != InstanceLock::nameFor("C:\\水表\\"));
    for (const std::string& path : {std::string("C:\\Tevrok\\"), std::string("\\\\server\\share\\水务\\"), longPath}) {
        const std::string name = InstanceLock::nameFor(path);
        CHECK(name.find('\\') == std::string::npos);
        CHECK(name.size() < 64);
    }
}
