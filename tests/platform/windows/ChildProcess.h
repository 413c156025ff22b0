#pragma once

#include <string>
#include <vector>

namespace tevrok::wintest {

// Another run of this test program, for what one process cannot show about itself (a mutex
// is re-entrant for the thread that owns it).
class ChildProcess {
public:
    // The full path of this program.
    static std::wstring selfPath();
    // Runs this program with the arguments and returns its exit code; -1 when it cannot run.
    static int runSelf(const std::vector<std::wstring>& arguments);
};

} // namespace tevrok::wintest
