#include "platform/OwnFile.h"

#include "platform/windows/SystemMessage.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <algorithm>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(DWORD error)
{
    throw OwnFile::Failure(SystemMessage::of(error), static_cast<int>(error));
}

// Windows reports a missing folder on the way differently from a missing file; both mean that the
// file is not there.
bool missing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Closes the handle on every way out, the throwing ones included. It also takes
// INVALID_HANDLE_VALUE, so a result can be wrapped before it is tested.
class File {
public:
    explicit File(HANDLE handle) : handle_(handle) {}
    ~File()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

OwnFile::OwnFile(std::string folder, std::string below) : folder_(std::move(folder)), below_(std::move(below)) {}

// Splits off the last depth names as the part to be checked for links. With depth 2,
// "C:\app\logs\a.txt" becomes the folder "C:/app" and "logs/a.txt" below it; with depth 1, the
// folder is "C:/app/logs".
OwnFile OwnFile::below(const std::string& path, int depth)
{
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    auto split = std::string::npos;
    auto end = normal.size();
    for (int i = 0; i < depth; ++i) {
        // The search starts before the slash found last, or it would find that one again. The test
        // for 0 keeps end - 1 from wrapping round.
        split = end == 0 ? std::string::npos : normal.rfind('/', end - 1);
        if (split == std::string::npos)
            break;
        end = split;
    }
    // With fewer slashes than depth, or a depth of 0, the folder stays empty and the whole path is
    // kept as the part below.
    if (split == std::string::npos)
        return OwnFile(std::string(), normal);
    // A split at 0 is the root, which must stay "/", since an empty folder means that there is
    // none.
    return OwnFile(split == 0 ? "/" : normal.substr(0, split), normal.substr(split + 1));
}

std::string OwnFile::path() const
{
    if (folder_.empty())
        return below_;
    const char last = folder_.back();
    return last == '/' || last == '\\' ? folder_ + below_ : folder_ + "/" + below_;
}

namespace {

// Each name below the folder, the file's own included, must be no junction or symbolic link
// (a reparse point); a missing one ends the walk.
void refuseLinks(const OwnFile& file)
{
    std::string at = file.folder().empty() ? std::string(".") : file.folder();
    const std::string& below = file.inside();
    std::string::size_type start = 0;
    // For "logs/a.txt" the walk looks at the folder plus "/logs", then plus "/logs/a.txt"; start
    // is then 11, past the length of 10, and the loop ends.
    while (start <= below.size()) {
        auto slash = below.find('/', start);
        if (slash == std::string::npos)
            slash = below.size();
        // Appended piece by piece: GCC 12 at -O3 takes "/" + below.substr(...) for an
        // overlapping copy and fails the build with a false -Werror=restrict.
        at += '/';
        at.append(below, start, slash - start);
        start = slash + 1;
        const DWORD attributes = GetFileAttributesW(WideString::fromUtf8(at).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            throw OwnFile::Failure(OwnFile::linkRefused);
    }
}

// The file opened for access without following a link in its place; INVALID_HANDLE_VALUE with
// error set when it cannot be.
HANDLE openRegular(const OwnFile& file, DWORD access, DWORD disposition, DWORD& error)
{
    refuseLinks(file);
    // The flag opens a link itself rather than its goal, so the check below also catches a link
    // put in the file's place after the walk. The sharing lets others read, write, rename or
    // delete the file meanwhile.
    const HANDLE handle = CreateFileW(WideString::fromUtf8(file.path()).c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return handle;
    }
    // Zeroed, so that a handle whose attributes cannot be read is reported as notRegular and not
    // as a link.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        // No File owns the handle yet, so it is closed by hand before the throw.
        CloseHandle(handle);
        throw OwnFile::Failure(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? OwnFile::linkRefused
                                                                                    : OwnFile::notRegular);
    }
    return handle;
}

} // namespace

std::optional<std::string> OwnFile::read(std::size_t limit) const
{
    DWORD error = 0;
    const File file(openRegular(*this, GENERIC_READ, OPEN_EXISTING, error));
    if (file.get() == INVALID_HANDLE_VALUE) {
        if (missing(error))
            return std::nullopt;
        fail(error);
    }
    std::string content;
    char buffer[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            fail(GetLastError());
        if (got == 0)
            return content;
        content.append(buffer, got);
        if (content.size() > limit)
            throw Failure(pastLimitReason(limit));
    }
}

bool OwnFile::scan(std::size_t limit, const std::function<void(std::string_view piece)>& each) const
{
    DWORD error = 0;
    const File file(openRegular(*this, GENERIC_READ, OPEN_EXISTING, error));
    if (file.get() == INVALID_HANDLE_VALUE) {
        if (missing(error))
            return false;
        fail(error);
    }
    char buffer[65536];
    std::size_t total = 0;
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            fail(GetLastError());
        if (got == 0)
            return true;
        total += got;
        if (total > limit)
            throw Failure(pastLimitReason(limit));
        each(std::string_view(buffer, got));
    }
}

std::optional<std::uint64_t> OwnFile::size() const
{
    DWORD error = 0;
    const File file(openRegular(*this, GENERIC_READ, OPEN_EXISTING, error));
    if (file.get() == INVALID_HANDLE_VALUE) {
        if (missing(error))
            return std::nullopt;
        fail(error);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        fail(GetLastError());
    return std::uint64_t(size.QuadPart);
}

// Creates the folders between folder_ and the file, outermost first: "logs/old/a.txt" makes "logs"
// and "logs/old". The last name has no slash after it and is left alone.
void OwnFile::makeFolders() const
{
    std::string at = folder_.empty() ? std::string(".") : folder_;
    std::string::size_type start = 0;
    while (true) {
        const auto slash = below_.find('/', start);
        if (slash == std::string::npos)
            return;
        // As in refuseLinks: no "/" + substr for GCC 12's false -Werror=restrict.
        at += '/';
        at.append(below_, start, slash - start);
        start = slash + 1;
        const std::wstring wide = WideString::fromUtf8(at);
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            fail(GetLastError());
        // Checked after each step, so nothing is created beyond a link that was already there.
        if (GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)
            throw Failure(linkRefused);
    }
}

// Appends all of data or throws. With expectedSize given, a file of another length is left as it
// is and the result is false. A missing file is created and counts as length 0.
bool OwnFile::append(std::string_view data, std::optional<std::uint64_t> expectedSize) const
{
    DWORD error = 0;
    const File file(openRegular(*this, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error));
    if (file.get() == INVALID_HANDLE_VALUE)
        fail(error);
    // Serves the comparison and is also the length to cut back to when the write fails.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        fail(GetLastError());
    if (expectedSize && std::uint64_t(size.QuadPart) != *expectedSize)
        return false;
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_END))
        fail(GetLastError());
    std::string_view rest = data;
    error = 0;
    while (!rest.empty() && error == 0) {
        const DWORD piece = rest.size() > 0x40000000 ? 0x40000000 : DWORD(rest.size());
        DWORD written = 0;
        if (!WriteFile(file.get(), rest.data(), piece, &written, nullptr))
            error = GetLastError();
        else if (written == 0)
            error = ERROR_DISK_FULL;
        rest.remove_prefix(written);
    }
    if (error == 0 && !FlushFileBuffers(file.get()))
        error = GetLastError();
    // The error is already saved, because the calls that cut the file back may change the thread's
    // last error.
    if (error != 0) {
        // Half a batch of lines would stay in the file for ever; the batch is written again.
        if (SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN))
            SetEndOfFile(file.get());
        fail(error);
    }
    return true;
}

void OwnFile::truncate() const
{
    DWORD error = 0;
    const File file(openRegular(*this, GENERIC_WRITE, OPEN_EXISTING, error));
    if (file.get() == INVALID_HANDLE_VALUE) {
        if (missing(error))
            return;
        fail(error);
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()) ||
        !FlushFileBuffers(file.get()))
        fail(GetLastError());
}

// A file that is already gone counts as removed.
void OwnFile::remove() const
{
    refuseLinks(*this);
    if (!DeleteFileW(WideString::fromUtf8(path()).c_str()) && !missing(GetLastError()))
        fail(GetLastError());
}

} // namespace tevrok::platform
