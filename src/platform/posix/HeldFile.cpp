#include "platform/HeldFile.h"

#include "platform/posix/NoFollow.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tevrok::platform {

namespace {

[[noreturn]] void fail(int error)
{
    throw OwnFile::Failure(nofollow::reasonOf(error), error > 0 ? error : 0);
}

} // namespace

HeldFile::HeldFile(const OwnFile& file)
{
    int error = 0;
    std::string leaf;
    const int folder = nofollow::openParent(file.folder(), file.inside(), leaf, false, error);
    if (folder < 0)
        fail(error);
    const int fd = nofollow::openRegular(folder, leaf, O_RDONLY, 0, error);
    ::close(folder);
    if (fd < 0)
        fail(error);
    handle_ = fd;
}

HeldFile::~HeldFile()
{
    close();
}

HeldFile::HeldFile(HeldFile&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

void HeldFile::close()
{
    if (handle_ >= 0)
        ::close(int(handle_));
    handle_ = -1;
}

std::string HeldFile::read(std::size_t limit) const
{
    std::string content;
    char piece[65536];
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(int(handle_), piece, sizeof piece, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            return content;
        content.append(piece, std::size_t(n));
        at += n;
        if (content.size() > limit)
            throw OwnFile::Failure(OwnFile::pastLimitReason(limit));
    }
}

} // namespace tevrok::platform
