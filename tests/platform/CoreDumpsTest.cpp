#include "platform/CoreDumps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using tevrok::platform::CoreDumps;

namespace {

// A child that crashes in folder with core files allowed as far as the user's limit goes, as
// after "ulimit -c unlimited"; whether the system wrote a dump of it.
bool crashDumped(const std::filesystem::path& folder, bool disabled)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(2);
        rlimit limit{};
        ::getrlimit(RLIMIT_CORE, &limit);
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_CORE, &limit);
        if (disabled)
            CoreDumps::disable();
        std::abort();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

} // namespace

TEST(CoreDumps, ACrashAfterDisableLeavesNoDump)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tevrok-core-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (!crashDumped(folder, false)) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "this machine writes no core dumps at all (hard limit or core_pattern)";
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(crashDumped(folder, true));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}
