#include "platform/DesktopShortcut.h"

#include "platform/windows/SystemMessage.h"
#include "platform/windows/WideString.h"

// windows.h comes before the shell headers, which need its definitions.
#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>

namespace tevrok::platform {

namespace {

// Releases a COM interface when the scope ends, also when an exception leaves it.
template <typename Interface> class Held {
public:
    Held() = default;
    ~Held()
    {
        if (pointer)
            pointer->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    Interface* pointer = nullptr;
};

[[noreturn]] void failShellLink(HRESULT result)
{
    throw std::runtime_error("Cannot create the shell-link object: " +
                             SystemMessage::of(static_cast<unsigned long>(result)));
}

} // namespace

std::string DesktopShortcut::desktopFolder()
{
    LPITEMIDLIST list = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &list)) || !list)
        return {};
    wchar_t path[MAX_PATH + 1] = {};
    const BOOL found = SHGetPathFromIDListW(list, path);
    CoTaskMemFree(list);
    if (!found)
        return {};
    std::string folder = WideString::toUtf8(path);
    // A drive's root ("C:\") keeps its separator; the callers add their own.
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

bool DesktopShortcut::exists(const std::string& path)
{
    return GetFileAttributesW(WideString::fromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DesktopShortcut::create(const std::string& shortcutPath, const std::string& target,
                             const std::string& workingDirectory)
{
    Held<IShellLinkW> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link.pointer));
    if (FAILED(result) || !link.pointer)
        failShellLink(result);
    Held<IPersistFile> file;
    result = link.pointer->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.pointer));
    if (FAILED(result) || !file.pointer)
        failShellLink(result);

    // A target or folder the shell cannot take shows in the saved link, not here: the
    // shortcut is written with what was given.
    link.pointer->SetPath(WideString::fromUtf8(target).c_str());
    link.pointer->SetWorkingDirectory(WideString::fromUtf8(workingDirectory).c_str());
    return SUCCEEDED(file.pointer->Save(WideString::fromUtf8(shortcutPath).c_str(), FALSE));
}

} // namespace tevrok::platform
