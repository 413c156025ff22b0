#pragma once

#include "platform/OwnFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tevrok::platform {

// The one way the program replaces a file it writes (tumbel.ini, an export, the update script,
// the desktop launcher, the activity log): the new content goes into a new file beside the old
// one, every write and the flush to the disk are checked, and only a complete copy is renamed
// over the old file. A folder that refuses new files (a shared installation where tumbel.ini
// may be written but its folder may not) gets the content written into the file itself, as
// the Windows profile functions do; the space is reserved first and the old content put back
// if the write still fails. Either way a failure leaves the old file as it was and throws
// Failure. After the rename the folder is flushed too, so that a power cut cannot bring the
// old file back.
//
// The program's own files are replaced as an OwnFile: no link on the way below the folder is
// followed and a link in the file's place is refused. Any other path (an export, where the
// operator chose it) follows a link only when the link belongs to the running user, to root
// or to the owner of the file it names: a link that another user put in the way never leads
// the write into a file of someone else's.
class FileReplacement {
public:
    enum class Kind {
        Document, // keeps an existing file's permissions; a new one gets the usual ones
        Program,  // POSIX: executable, 0755
    };

    enum class Step { Create, Write };

    // what() is the system's own text for the reason.
    class Failure : public std::runtime_error {
    public:
        Failure(Step step, const std::string& reason, int error = 0)
            : std::runtime_error(reason), step_(step), error_(error)
        {
        }
        // Create: no file could be made or opened for the new content; Write: writing it failed.
        Step step() const { return step_; }
        // The system's error number (errno, or GetLastError() on Windows); 0 for a refusal of
        // the program's own (a link, a name that is no regular file) or an unknown one.
        int error() const { return error_; }
        // "Cannot open <path> for writing: <reason>" or "Cannot write <path>: <reason>", with the
        // path as the caller shows it.
        std::string describe(const std::string& shownPath) const
        {
            return (step_ == Step::Create ? "Cannot open " + shownPath + " for writing: "
                                          : "Cannot write " + shownPath + ": ") +
                   what();
        }

    private:
        Step step_;
        int error_;
    };

    // path: UTF-8. A symbolic link is followed under the rule above: the file it names is
    // replaced.
    explicit FileReplacement(std::string path, Kind kind = Kind::Document) : path_(std::move(path)), kind_(kind) {}
    // One of the program's own files: nothing below its folder is followed.
    explicit FileReplacement(OwnFile file, Kind kind = Kind::Document)
        : path_(file.path()), own_(std::move(file)), kind_(kind)
    {
    }
    virtual ~FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const std::string& path() const { return path_; }

    void write(std::string_view content);

    // The new content piece by piece, written as it comes: each call of next gives the next
    // piece (valid until the following call), an empty one ends it. A failure thrown by next
    // is passed on after the temporary file has been removed.
    using Source = std::function<std::string_view()>;
    void write(const Source& next);

    // The new content handed over as it is made: produce is called once and gives each piece to
    // put, which has written it when it returns true. After a failed write put returns false
    // and takes nothing more; produce may stop there or go on, and the replacement then fails
    // with the write's reason, whatever produce throws. Any other failure thrown by produce is
    // passed on. Either way the temporary file is removed and the old file stays.
    using Put = std::function<bool(std::string_view)>;
    using Producer = std::function<void(const Put& put)>;
    void write(const Producer& produce);

    // Removes the new files that replacements of the file left beside it when the program was
    // ended in the middle of one (a kill, a power cut); the file itself and every other name
    // stay, and what cannot be removed stays quietly. Only for a file no other replacement may
    // be writing meanwhile (one the installation's lock keeps to one process).
    static void removeLeftovers(const OwnFile& file);

protected:
    // An open file: a descriptor on POSIX, a HANDLE on Windows.
    using Handle = std::intptr_t;

    // Makes a new, empty file in folder for the new content and opens it for writing.
    // Returns 0, or the system's error number (errno, or GetLastError() on Windows). Tests
    // override it to play a folder that refuses new files. On POSIX systems the file is made
    // in folderHandle_, the folder opened without following links, and temporaryPath is its
    // name there.
    virtual int createTemporary(const std::string& folder, const std::string& name, std::string& temporaryPath,
                                Handle& handle);

    Handle folderHandle_ = -1;

private:
    void writeInPlace(const std::string& target, std::string_view content);

    std::string path_;
    std::optional<OwnFile> own_;
    Kind kind_;
};

} // namespace tevrok::platform
