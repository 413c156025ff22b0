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

// Opens folder (following links) and then each folder of below but the last name, without
// following; with create, missing folders are made (mode 0777 narrowed by the umask) and
// flushed into their parents. leaf gets the last name. Returns the folder's descriptor, or -1
// with error set.
int openParent(const std::string& folder, const std::string& below, std::string& leaf, bool create, int& error);

// Opens name in the folder dirfd without following a link and without waiting (a FIFO opens
// at once), then makes sure it is a regular file and takes O_NONBLOCK off again. flags as for
// open(); O_CREAT with mode. Returns the descriptor or -1 with error set.
int openRegular(int dirfd, const std::string& name, int flags, mode_t mode, int& error);

// fsync() of a folder, so that a rename or a new name in it survives a power cut.
int flushFolder(int dirfd);

} // namespace tevrok::platform::nofollow
