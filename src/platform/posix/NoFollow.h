#pragma once

#include <string>
#include <sys/types.h>

namespace tevrok::platform::nofollow {

// The walk below a folder without following links, shared by OwnFile and FileReplacement.
// Errors are errno values, with ELOOP for a link on the way and notRegular below for a name
// that is there but is no regular file (or, on the way, no folder).
constexpr int notRegular = -1;

// The system's text for error, or the own texts for a link and for a name that is not a
// regular file.
std::string reasonOf(int error);

// The access the program's own folders and files below a folder take from it. Where the folder's
// group may write it (an installation shared by the users of a group), what the program makes
// below it is the group's as well, whoever makes it first: folders 2770 with the folder's
// group (2775 where the folder lets others in), files 660 (664), so that every user of the
// installation can write its records. Elsewhere (a folder of one user's, or one everybody may
// write, such as /tmp) they get the usual permissions of the umask.
class Sharing {
public:
    Sharing() = default;
    // The sharing of the folder open as folderFd.
    static Sharing of(int folderFd);

    bool shared() const { return shared_; }
    // Gives a folder or a file the group and the group's access: one made just now exactly
    // that, one found adds it to what it has and loses nothing. Only the running user's own
    // (nobody else may change another's).
    void share(int fd, bool folder, bool made) const;

private:
    bool shared_ = false;
    gid_t group_ = 0;
    mode_t others_ = 0; // the others' read and search bits of the folder
};

// Opens folder (following links) and then each folder of below but the last name, without
// following; with create, missing folders are made (mode 0777 narrowed by the umask) and
// flushed into their parents. The folders on the way are shared as the folder says (Sharing),
// which sharing gets when given. leaf gets the last name. Returns the folder's descriptor, or -1
// with error set.
int openParent(const std::string& folder, const std::string& below, std::string& leaf, bool create, int& error,
               Sharing* sharing = nullptr);

// Opens name in the folder dirfd without following a link and without waiting (a FIFO opens
// at once), then makes sure it is a regular file and takes O_NONBLOCK off again. flags as for
// open(); O_CREAT with mode. Returns the descriptor or -1 with error set.
int openRegular(int dirfd, const std::string& name, int flags, mode_t mode, int& error);

// fsync() of a folder, so that a rename or a new name in it survives a power cut.
int flushFolder(int dirfd);

} // namespace tevrok::platform::nofollow
