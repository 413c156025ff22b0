#pragma once

#include <string>

namespace tevrok::platform {

// Which program holds an installation's lock (InstanceLock), so that a start that finds it
// held can say what it waits for. Whoever takes the lock leaves its note beside it, the file
// "tevrok.lock.holder", replaced as one of the program's own files; the note of the lock's
// present holder is therefore the last one written. The lock file itself cannot carry it:
// on Windows its holder's lock keeps every other process from reading it.
class LockHolderNote {
public:
    enum class Holder {
        Unknown, // no note, or one of no program this one knows
        Window,
        DailyUpload, // tevrok-upload
    };

    static constexpr const char* fileName = "tevrok.lock.holder";

    // folder: as InstanceLock's, with its trailing separator. A note that cannot be written
    // (a folder the user may not write) is left out: it only makes a message clearer, and
    // the lock is what counts. Never throws.
    static void leave(const std::string& folder, Holder holder) noexcept;
    static Holder read(const std::string& folder) noexcept;
};

} // namespace tevrok::platform
