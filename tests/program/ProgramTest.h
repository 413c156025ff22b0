#pragma once

#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace tevrok::testing {

// The fixture of the tests that start the built program: one X server of the test's own,
// started before the test and stopped after it. Where Xvfb is not installed the test is
// skipped, saying so; nothing else skips it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const XvfbServer& display() const { return *display_; }

    // The X server's screen; a test of another screen sets it before SetUp.
    QSize screen_ = XvfbServer::defaultScreen;

private:
    std::unique_ptr<XvfbServer> display_;
};

} // namespace tevrok::testing
