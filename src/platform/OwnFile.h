#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tevrok::platform {

// A file of the program's own (the day's log, the pending send-log rows, the send journal,
// tumbel.ini) below a folder that is taken as given, the installation folder or the working
// directory. The folder itself may be reached through links (the operator put it there); the
// path below it is walked one name at a time and no symbolic link on it is followed, so that
// nobody who can write inside the installation can point a write of the program at a file of
// someone else's. Only a regular file is opened, never a FIFO, a device or a folder, and never
// with a wait: a FIFO in the file's place is an error, not a hang.
class OwnFile {
public:
    // what() is the reason: the system's own text, or one of the texts below for a name that
    // is a link or not a regular file.
    class Failure : public std::runtime_error {
    public:
        explicit Failure(const std::string& reason, int error = 0) : std::runtime_error(reason), error_(error) {}
        // The system's error number (errno, or GetLastError() on Windows); 0 for the refusals
        // below and a file past its limit.
        int error() const { return error_; }

    private:
        int error_;
    };

    static constexpr const char* linkRefused = "is a symbolic link, which is not followed";
    static constexpr const char* notRegular = "is not a regular file";
    // A read past its limit: the reason begins so and names the limit.
    static constexpr const char* pastLimit = "is longer than the ";
    static std::string pastLimitReason(std::size_t limit)
    {
        return pastLimit + std::to_string(limit) + " bytes read at most";
    }

    // folder: taken as given ("" is the working directory). below: the path inside it, with '/'
    // between the names; none of them is followed.
    OwnFile(std::string folder, std::string below);

    // The last depth names of path are the own part: OwnFile::below("log/20261220_qarvo.log", 2)
    // is the file "log/20261220_qarvo.log" below the working directory, with "log" not
    // followed either. Backslashes count as separators too.
    static OwnFile below(const std::string& path, int depth);

    const std::string& folder() const { return folder_; }
    const std::string& inside() const { return below_; }
    // The folder and the path below it, as the system is given it and as messages name it.
    std::string path() const;

    // The whole file, at most limit bytes. Nothing when there is no file of the name (or no
    // folder on the way). A link, a file that is not regular, a file longer than limit and a
    // failed read throw Failure; past the limit the reason says so with the limit.
    std::optional<std::string> read(std::size_t limit) const;

    // The file piece by piece into each, without holding it whole in memory; false when there
    // is no file. The same refusals as read().
    bool scan(std::size_t limit, const std::function<void(std::string_view piece)>& each) const;

    // The file's size, or nothing when it does not exist; the same refusals as read().
    std::optional<std::uint64_t> size() const;

    // Makes the folders below folder() that lead to the file, each with the usual permissions,
    // refusing a link in the place of one. A folder made is flushed into its parent.
    void makeFolders() const;

    // Appends data to the file with one write and flushes it to the disk before returning. A
    // missing file is made (and its folder flushed). With expectedSize, the file must be
    // exactly that long first; otherwise nothing is written and the result is false, so the
    // caller can write the whole file instead. A failed write takes the file back to its old
    // length and throws.
    bool append(std::string_view data, std::optional<std::uint64_t> expectedSize = std::nullopt) const;

    // Cuts the file to no bytes and flushes that to the disk, keeping the file and its name (so
    // that the folder need not be flushed); no file is no error. The same refusals as read().
    void truncate() const;

    // Removes the file; no file is no error. The folder is flushed.
    void remove() const;

private:
    std::string folder_;
    std::string below_;
};

} // namespace tevrok::platform
