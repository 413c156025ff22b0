#pragma once

#include "platform/OwnFile.h"

#include <cstddef>
#include <string>

namespace tevrok::platform {

// One of the program's own files held open for reading, so that what is read of it is the file
// that stays. On Windows it is opened sharing reading only: while it is held nobody may write,
// rename or delete it. POSIX systems have no such rule: the descriptor keeps the file that was
// opened, but its name can be given to another file meanwhile.
class HeldFile {
public:
    // Opens the file as OwnFile::read() does (no link followed, a regular file only); a missing
    // file throws OwnFile::Failure too.
    explicit HeldFile(const OwnFile& file);
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // The whole file from its start, at most limit bytes; a longer one throws OwnFile::Failure.
    std::string read(std::size_t limit) const;

private:
    void close();

    long long handle_ = -1;
};

} // namespace tevrok::platform
