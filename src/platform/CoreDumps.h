#pragma once

namespace tevrok::platform {

// A crash of the program must not leave its memory on the disk: it holds the platform's API
// key and the billing database's password.
class CoreDumps {
public:
    // For the rest of the process: POSIX systems write no core file (RLIMIT_CORE 0, and the
    // process is marked not dumpable, which also covers a core_pattern that pipes the dump to a
    // collector); Windows ends a crashed process at once, so that no error report with a full
    // memory dump is made of it.
    static void disable();
};

} // namespace tevrok::platform
