#include "platform/FileReplacement.h"

#include "platform/windows/SystemMessage.h"
#include "platform/windows/WideString.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <random>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(FileReplacement::Step step, DWORD error)
{
    throw FileReplacement::Failure(step, SystemMessage::of(error), static_cast<int>(error));
}

// The folder's refusal to take a new file, as opposed to a fault of the disk or the name.
bool folderRefuses(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

DWORD writeAll(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        const DWORD piece = data.size() > 0x40000000 ? 0x40000000 : DWORD(data.size());
        DWORD written = 0;
        if (!WriteFile(file, data.data(), piece, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_DISK_FULL;
        data.remove_prefix(written);
    }
    return 0;
}

DWORD readAll(HANDLE file, std::string& data)
{
    char buffer[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return GetLastError();
        if (got == 0)
            return 0;
        data.append(buffer, got);
    }
}

DWORD rewind(HANDLE file)
{
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

std::string folderOf(const std::string& path, std::string& name)
{
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        name = path;
        return ".";
    }
    name = path.substr(slash + 1);
    return path.substr(0, slash);
}

} // namespace

namespace {

constexpr char temporaryLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t temporaryLetterCount = 6;

// Whether entry is the name of a new file made for a replacement of name: name + "." + six
// letters + ".tmp", in any case (Windows names compare without it).
bool isTemporaryOf(const std::string& entry, const std::string& name)
{
    const std::size_t letters = name.size() + 1;
    if (entry.size() != letters + temporaryLetterCount + 4 ||
        _strnicmp(entry.c_str(), (name + ".").c_str(), letters) != 0 ||
        _stricmp(entry.c_str() + letters + temporaryLetterCount, ".tmp") != 0)
        return false;
    for (std::size_t i = letters; i < letters + temporaryLetterCount; ++i)
        if (!std::strchr(temporaryLetters, std::tolower(static_cast<unsigned char>(entry[i]))))
            return false;
    return true;
}

} // namespace

void FileReplacement::removeLeftovers(const OwnFile& file)
{
    std::string name;
    const std::string folder = folderOf(file.path(), name);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideString::fromUtf8(folder + "\\" + name + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string entry = WideString::toUtf8(found.cFileName);
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            isTemporaryOf(entry, name))
            DeleteFileW(WideString::fromUtf8(folder + "\\" + entry).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

int FileReplacement::createTemporary(const std::string& folder, const std::string& name, std::string& temporaryPath,
                                     Handle& handle)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder + "\\" + name + ".";
        for (std::size_t i = 0; i < temporaryLetterCount; ++i)
            candidate += temporaryLetters[generator() % (sizeof temporaryLetters - 1)];
        candidate += ".tmp";
        const HANDLE file = CreateFileW(WideString::fromUtf8(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            temporaryPath = candidate;
            handle = reinterpret_cast<Handle>(file);
            return 0;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return int(error);
    }
    return int(ERROR_FILE_EXISTS);
}

void FileReplacement::write(const Source& next)
{
    write([&next](const Put& put) {
        for (std::string_view piece = next(); !piece.empty() && put(piece); piece = next()) {
        }
    });
}

void FileReplacement::write(std::string_view content)
{
    write([content](const Put& put) { put(content); });
}

void FileReplacement::write(const Producer& produce)
{
    const std::string& target = path_;
    if (own_) {
        // The program's own file is never written through a junction or a link below its folder.
        // MoveFileEx replaces a link in the file's place rather than the file it names.
        try {
            own_->size();
        } catch (const OwnFile::Failure& failure) {
            throw Failure(Step::Create, failure.what());
        }
    }
    std::string name;
    const std::string folder = folderOf(target, name);
    const std::wstring wideTarget = WideString::fromUtf8(target);

    const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(Step::Create, ERROR_DIRECTORY);

    std::string temporary;
    Handle handle = 0;
    if (const int error = createTemporary(folder, name, temporary, handle)) {
        if (exists && folderRefuses(DWORD(error))) {
            std::string content;
            produce([&content](std::string_view piece) {
                content += piece;
                return true;
            });
            return writeInPlace(target, content);
        }
        fail(Step::Create, DWORD(error));
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    const std::wstring wideTemporary = WideString::fromUtf8(temporary);
    DWORD error = 0;
    try {
        produce([&](std::string_view piece) {
            if (error == 0)
                error = writeAll(file, piece);
            return error == 0;
        });
    } catch (...) {
        // A failure that follows a failed write is the write's; any other is the producer's.
        if (error == 0) {
            CloseHandle(file);
            DeleteFileW(wideTemporary.c_str());
            throw;
        }
    }
    if (error == 0 && !FlushFileBuffers(file))
        error = GetLastError();
    if (!CloseHandle(file) && error == 0)
        error = GetLastError();
    if (error == 0 &&
        !MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != 0) {
        DeleteFileW(wideTemporary.c_str());
        fail(Step::Write, error);
    }
}

void FileReplacement::writeInPlace(const std::string& target, std::string_view content)
{
    const HANDLE file = CreateFileW(WideString::fromUtf8(target).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(Step::Create, GetLastError());
    std::string old;
    if (const DWORD error = readAll(file, old)) {
        CloseHandle(file);
        fail(Step::Create, error);
    }

    DWORD error = rewind(file);
    // The space first: a full disk then fails before a byte of the old content changes.
    if (error == 0 && content.size() > old.size()) {
        LARGE_INTEGER size;
        size.QuadPart = LONGLONG(content.size());
        if (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
            error = GetLastError();
            size.QuadPart = LONGLONG(old.size());
            SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
            CloseHandle(file);
            fail(Step::Write, error);
        }
        error = rewind(file);
    }
    if (error == 0)
        error = writeAll(file, content);
    if (error == 0 && !SetEndOfFile(file))
        error = GetLastError();
    if (error == 0 && !FlushFileBuffers(file))
        error = GetLastError();
    if (error != 0) {
        // As much of the old content back as the disk takes; the old bytes fitted before.
        if (rewind(file) == 0 && writeAll(file, old) == 0 && SetEndOfFile(file))
            FlushFileBuffers(file);
        CloseHandle(file);
        fail(Step::Write, error);
    }
    if (!CloseHandle(file))
        fail(Step::Write, GetLastError());
}

} // namespace tevrok::platform
