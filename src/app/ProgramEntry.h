#pragma once

#include "platform/InstanceLock.h"
#include "platform/LockHolderNote.h"

#include <QString>

#include <memory>

namespace tevrok {

// The start of the program: one running copy per installation folder.
class ProgramEntry {
public:
    // Takes the installation folder's lock. When another running process from the same folder
    // holds it, tells the user so and returns nullptr: the program then ends without a
    // window. Otherwise returns the lock, to be held until the process ends: owned, or failed,
    // which the user is told (lockFailureText) and which keeps the window from making the
    // automatic upload but not from starting.
    static std::unique_ptr<platform::InstanceLock> claimFolder(const QString& executableFolder);

    // "无法取得安装目录的运行锁 PATH：REASON。本次运行不进行自动上传。"
    static QString lockFailureText(const platform::InstanceLock& lock);
    // What a start that finds the lock held is told, after the holder's note: the daily upload
    // is named, so that the operator knows the window can be opened once it has ended.
    static QString heldLockText(platform::LockHolderNote::Holder holder);

    // The executable's folder with its trailing separator, in the system's notation.
    static QString executableFolder();

    static int run(int argc, char** argv);
};

} // namespace tevrok
