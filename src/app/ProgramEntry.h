#pragma once

#include "platform/InstanceLock.h"

#include <QString>

#include <memory>

namespace tevrok {

// The start of the program: one running copy per installation folder.
class ProgramEntry {
public:
    // Takes the installation folder's lock. When another running process from the same folder
    // holds it, tells the user so and returns nullptr: the program then ends without a
    // window. Otherwise returns the lock (owned, or failed: a lock that cannot be made does
    // not keep the program from starting), to be held until the process ends.
    static std::unique_ptr<platform::InstanceLock> claimFolder(const QString& executableFolder);

    // The executable's folder with its trailing separator, in the system's notation.
    static QString executableFolder();

    static int run(int argc, char** argv);
};

} // namespace tevrok
