#include "platform/windows/TestRunner.h"

#include <cstdio>
#include <exception>

namespace tevrok::wintest {

TestRunner& TestRunner::instance()
{
    static TestRunner runner;
    return runner;
}

void TestRunner::add(const char* name, Body body)
{
    cases_.push_back({name, body});
}

void TestRunner::fail(const char* file, int line, const std::string& message)
{
    currentFailed_ = true;
    std::printf("  %s:%d: %s\n", file, line, message.c_str());
}

int TestRunner::runAll(const std::string& filter)
{
    int passed = 0;
    int failed = 0;
    for (const Case& c : cases_) {
        if (!filter.empty() && std::string(c.name).find(filter) == std::string::npos)
            continue;
        std::printf("[ RUN  ] %s\n", c.name);
        std::fflush(stdout);
        currentFailed_ = false;
        try {
            c.body();
        } catch (const RequirementFailed&) {
        } catch (const std::exception& e) {
            fail(c.name, 0, std::string("unexpected exception: ") + e.what());
        }
        std::printf("[ %s ] %s\n", currentFailed_ ? "FAIL" : " OK ", c.name);
        std::fflush(stdout);
        (currentFailed_ ? failed : passed) += 1;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed;
}

} // namespace tevrok::wintest
