#include "ProgramTest.h"

namespace tevrok::testing {

void ProgramTest::SetUp()
{
    if (!XvfbServer::installed())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): the program needs a real X server";
    display_ = std::make_unique<XvfbServer>(screen_);
    ASSERT_FALSE(display_->display().isEmpty()) << "no X server";
}

void ProgramTest::TearDown()
{
    display_.reset();
}

} // namespace tevrok::testing
