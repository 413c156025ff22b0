#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tevrok::wintest {

// A small test runner for the Windows test program, which has no test framework to link:
// cases register themselves, a failed check is recorded and the case goes on, a failed
// requirement ends the case.
class TestRunner {
public:
    using Body = void (*)();

    static TestRunner& instance();

    void add(const char* name, Body body);
    void fail(const char* file, int line, const std::string& message);
    // Runs every case whose name contains filter (all for an empty one) and prints
    // "N passed, N failed"; returns the number of failed cases.
    int runAll(const std::string& filter);

private:
    struct Case {
        const char* name;
        Body body;
    };
    std::vector<Case> cases_;
    bool currentFailed_ = false;
};

struct Registration {
    Registration(const char* name, TestRunner::Body body) { TestRunner::instance().add(name, body); }
};

// Thrown by REQUIRE to end the running case.
struct RequirementFailed {};

template <typename T> std::string shown(const T& value)
{
    std::ostringstream out;
    if constexpr (std::is_convertible_v<T, std::string_view>)
        out << '"' << std::string_view(value) << '"';
    else
        out << value;
    return out.str();
}

} // namespace tevrok::wintest

#define WIN_TEST(name)                                                                                                 \
    static void name();                                                                                                \
    static const ::tevrok::wintest::Registration name##Registration(#name, name);                                      \
    static void name()

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::tevrok::wintest::TestRunner::instance().fail(__FILE__, __LINE__, "CHECK(" #condition ")");               \
    } while (false)

#define CHECK_EQ(actual, expected)                                                                                     \
    do {                                                                                                               \
        const auto& actualValue = (actual);                                                                            \
        const auto& expectedValue = (expected);                                                                        \
        if (!(actualValue == expectedValue))                                                                           \
            ::tevrok::wintest::TestRunner::instance().fail(__FILE__, __LINE__,                                         \
                                                           #actual " is " + ::tevrok::wintest::shown(actualValue) +    \
                                                               ", expected " +                                         \
                                                               ::tevrok::wintest::shown(expectedValue));               \
    } while (false)

#define REQUIRE(condition)                                                                                             \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::tevrok::wintest::TestRunner::instance().fail(__FILE__, __LINE__, "REQUIRE(" #condition ")");             \
            throw ::tevrok::wintest::RequirementFailed{};                                                              \
        }                                                                                                              \
    } while (false)
