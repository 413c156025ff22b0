#include "platform/OwnFile.h"

#include "platform/posix/NoFollow.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(int error)
{
    throw OwnFile::Failure(nofollow::reasonOf(error), error > 0 ? error : 0);
}

// A descriptor closed with its scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        data.remove_prefix(std::size_t(n));
    }
    return 0;
}

// The file below folder opened for reading, without following a name below the folder and only
// when regular; -1 when it (or its folder) does not exist. Other failures throw.
int openExisting(const std::string& folder, const std::string& below)
{
    int error = 0;
    std::string leaf;
    const Descriptor parent(nofollow::openParent(folder, below, leaf, false, error));
    // ENOTDIR: the folder given is a file, so there is no file in it.
    if (parent.get() < 0) {
        if (error == ENOENT || error == ENOTDIR)
            return -1;
        fail(error);
    }
    const int fd = nofollow::openRegular(parent.get(), leaf, O_RDONLY, 0, error);
    if (fd < 0) {
        if (error == ENOENT)
            return -1;
        fail(error);
    }
    return fd;
}

int flushData(int fd)
{
#if defined(__linux__)
    // The data and the new length; the rest of the inode (times) need not reach the disk now.
    return ::fdatasync(fd) == 0 ? 0 : errno;
#else
    return ::fsync(fd) == 0 ? 0 : errno;
#endif
}

} // namespace

OwnFile::OwnFile(std::string folder, std::string below) : folder_(std::move(folder)), below_(std::move(below)) {}

OwnFile OwnFile::below(const std::string& path, int depth)
{
    std::string normal = path;
    for (char& c : normal)
        if (c == '\\')
            c = '/';
    auto split = std::string::npos;
    auto end = normal.size();
    for (int i = 0; i < depth; ++i) {
        split = end == 0 ? std::string::npos : normal.rfind('/', end - 1);
        if (split == std::string::npos)
            break;
        end = split;
    }
    if (split == std::string::npos)
        return OwnFile(std::string(), normal);
    return OwnFile(split == 0 ? "/" : normal.substr(0, split), normal.substr(split + 1));
}

std::string OwnFile::path() const
{
    if (folder_.empty())
        return below_;
    return folder_.back() == '/' ? folder_ + below_ : folder_ + "/" + below_;
}

std::optional<std::string> OwnFile::read(std::size_t limit) const
{
    const Descriptor file(openExisting(folder_, below_));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail(errno);
    const auto tooLong = [limit] { return Failure(pastLimitReason(limit)); };
    if (std::uint64_t(info.st_size) > limit)
        throw tooLong();
    std::string content;
    content.reserve(std::size_t(info.st_size));
    // The file may grow while it is read: it is read on in pieces up to one byte past the limit.
    char piece[65536];
    while (true) {
        const ssize_t n = ::read(file.get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            break;
        content.append(piece, std::size_t(n));
        if (content.size() > limit)
            throw tooLong();
    }
    return content;
}

bool OwnFile::scan(std::size_t limit, const std::function<void(std::string_view piece)>& each) const
{
    const Descriptor file(openExisting(folder_, below_));
    if (file.get() < 0)
        return false;
    char piece[65536];
    std::size_t total = 0;
    while (true) {
        const ssize_t n = ::read(file.get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            return true;
        total += std::size_t(n);
        if (total > limit)
            throw Failure(pastLimitReason(limit));
        each(std::string_view(piece, std::size_t(n)));
    }
}

std::optional<std::uint64_t> OwnFile::size() const
{
    const Descriptor file(openExisting(folder_, below_));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail(errno);
    return std::uint64_t(info.st_size);
}

void OwnFile::makeFolders() const
{
    int error = 0;
    std::string leaf;
    const Descriptor folder(nofollow::openParent(folder_, below_, leaf, true, error));
    if (folder.get() < 0)
        fail(error);
}

bool OwnFile::append(std::string_view data, std::optional<std::uint64_t> expectedSize) const
{
    int error = 0;
    std::string leaf;
    nofollow::Sharing sharing;
    const Descriptor folder(nofollow::openParent(folder_, below_, leaf, false, error, &sharing));
    if (folder.get() < 0)
        fail(error);
    bool created = false;
    int fd = nofollow::openRegular(folder.get(), leaf, O_WRONLY | O_APPEND, 0, error);
    if (fd < 0 && error == ENOENT) {
        // O_EXCL: a link put in the name meanwhile is refused rather than followed.
        fd = nofollow::openRegular(folder.get(), leaf, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666, error);
        if (fd >= 0)
            created = true;
        else if (error == EEXIST)
            fd = nofollow::openRegular(folder.get(), leaf, O_WRONLY | O_APPEND, 0, error);
    }
    const Descriptor file(fd);
    if (file.get() < 0)
        fail(error);
    // Every user of a shared installation appends to it, whoever made it.
    sharing.share(file.get(), false, created);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail(errno);
    if (expectedSize && std::uint64_t(info.st_size) != *expectedSize)
        return false;
    error = writeAll(file.get(), data);
    if (error == 0)
        error = flushData(file.get());
    if (error != 0) {
        // Half a batch of lines would stay in the file for ever; the batch is written again.
        if (::ftruncate(file.get(), info.st_size) == 0)
            flushData(file.get());
        fail(error);
    }
    if (created && (error = nofollow::flushFolder(folder.get())) != 0)
        fail(error);
    return true;
}

void OwnFile::truncate() const
{
    int error = 0;
    std::string leaf;
    const Descriptor folder(nofollow::openParent(folder_, below_, leaf, false, error));
    if (folder.get() < 0) {
        if (error == ENOENT || error == ENOTDIR)
            return;
        fail(error);
    }
    const Descriptor file(nofollow::openRegular(folder.get(), leaf, O_WRONLY, 0, error));
    if (file.get() < 0) {
        if (error == ENOENT)
            return;
        fail(error);
    }
    if (::ftruncate(file.get(), 0) != 0)
        fail(errno);
    if ((error = flushData(file.get())) != 0)
        fail(error);
}

void OwnFile::remove() const
{
    int error = 0;
    std::string leaf;
    const Descriptor folder(nofollow::openParent(folder_, below_, leaf, false, error));
    if (folder.get() < 0) {
        if (error == ENOENT)
            return;
        fail(error);
    }
    if (::unlinkat(folder.get(), leaf.c_str(), 0) != 0) {
        if (errno == ENOENT)
            return;
        fail(errno);
    }
    if ((error = nofollow::flushFolder(folder.get())) != 0)
        fail(error);
}

} // namespace tevrok::platform
