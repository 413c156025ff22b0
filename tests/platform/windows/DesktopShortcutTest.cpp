#include "platform/DesktopShortcut.h"
#include "platform/ComApartment.h"
#include "platform/windows/ChildProcess.h"
#include "platform/windows/TestRunner.h"
#include "platform/windows/WideString.h"

// windows.h comes before the shell headers, which need its definitions.
#include <windows.h>

#include <shobjidl.h>

#include <stdexcept>
#include <thread>

using tevrok::platform::ComApartment;
using tevrok::platform::DesktopShortcut;
using tevrok::platform::WideString;
using tevrok::wintest::ChildProcess;

namespace {

struct LinkContents {
    std::wstring target;
    std::wstring workingDirectory;
};

// What the shell reads from a saved link.
LinkContents readLink(const std::string& path)
{
    LinkContents contents;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return contents;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(WideString::fromUtf8(path).c_str(), STGM_READ))) {
            wchar_t buffer[MAX_PATH + 1] = {};
            if (SUCCEEDED(link->GetPath(buffer, MAX_PATH + 1, nullptr, SLGP_RAWPATH)))
                contents.target = buffer;
            buffer[0] = L'\0';
            if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH + 1)))
                contents.workingDirectory = buffer;
        }
        file->Release();
    }
    link->Release();
    return contents;
}

FILETIME lastWritten(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(WideString::fromUtf8(path).c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// The program's rule: a shortcut is made only where nothing is yet.
bool ensureShortcut(const std::string& path, const std::string& target, const std::string& folder)
{
    if (DesktopShortcut::exists(path))
        return false;
    DesktopShortcut::create(path, target, folder);
    return true;
}

} // namespace

WIN_TEST(ShortcutIsCreatedOncePointingAtTheProgramInItsFolder)
{
    const ComApartment com;
    REQUIRE(com.initialised());
    const std::string desktop = DesktopShortcut::desktopFolder();
    REQUIRE(!desktop.empty());
    const DWORD attributes = GetFileAttributesW(WideString::fromUtf8(desktop).c_str());
    CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));

    const std::string target = WideString::toUtf8(ChildProcess::selfPath());
    const std::string folder = target.substr(0, target.rfind('\\') + 1);
    // The forward slash is how the program joins the desktop and the file name.
    const std::string path = desktop + "/" + "城东水务" + "zozudeda" + DesktopShortcut::extension;
    DeleteFileW(WideString::fromUtf8(path).c_str());

    CHECK(ensureShortcut(path, target, folder));
    REQUIRE(DesktopShortcut::exists(path));
    const LinkContents contents = readLink(path);
    CHECK_EQ(WideString::toUtf8(contents.target), target);
    CHECK_EQ(WideString::toUtf8(contents.workingDirectory), folder);
    CHECK(folder.back() == '\\');

    const FILETIME written = lastWritten(path);
    Sleep(20);
    CHECK(!ensureShortcut(path, "C:\\elsewhere\\tevrok.exe", "C:\\elsewhere\\"));
    const FILETIME again = lastWritten(path);
    CHECK(CompareFileTime(&written, &again) == 0);
    CHECK_EQ(WideString::toUtf8(readLink(path).target), target);
    DeleteFileW(WideString::fromUtf8(path).c_str());
}

WIN_TEST(ShortcutThatCannotBeSavedIsReportedNotThrown)
{
    const ComApartment com;
    const std::string desktop = DesktopShortcut::desktopFolder();
    const std::string target = WideString::toUtf8(ChildProcess::selfPath());
    CHECK(!DesktopShortcut::create(desktop + "/no such folder/xzozudeda.lnk", target, "C:\\"));
    CHECK(!DesktopShortcut::exists(desktop + "/no such folder/xzozudeda.lnk"));
}

WIN_TEST(ShortcutWithoutComIsAnError)
{
    // A thread that never initialised COM cannot make the shell-link object.
    bool thrown = false;
    std::string message;
    std::thread worker([&] {
        try {
            DesktopShortcut::create("C:\\x.lnk", "C:\\x.exe", "C:\\");
        } catch (const std::runtime_error& e) {
            thrown = true;
            message = e.what();
        }
    });
    worker.join();
    CHECK(thrown);
    CHECK(message.rfind("Cannot create the shell-link object: ", 0) == 0);
}
