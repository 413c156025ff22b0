#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

using tevrok::platform::InstanceLock;

TEST(InstanceLock, SecondLockFromSameFolderIsRefusedAndAnotherFolderIsGranted)
{
    const std::string folder = "/opt/tevrok-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "/a/";
    InstanceLock first(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::Owned);

    InstanceLock second(folder);
    EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);

    InstanceLock other(folder + "b/");
    EXPECT_EQ(other.state(), InstanceLock::State::Owned);
}

TEST(InstanceLock, LockIsFreeAgainOnceItsHolderIsGone)
{
    const std::string folder = "/opt/tevrok-test-released/";
    { InstanceLock first(folder); ASSERT_EQ(first.state(), InstanceLock::State::Owned); }
    InstanceLock again(folder);
    EXPECT_EQ(again.state(), InstanceLock::State::Owned);
}

TEST(InstanceLock, NamesAreStablePerFolderAndFreeOfSeparators)
{
    const std::string longPath(4000, 'x');
    EXPECT_EQ(InstanceLock::nameFor("C:\\Tevrok\\"), InstanceLock::nameFor("C:\\Tevrok\\"));
    EXPECT_NE(InstanceLock::nameFor("C:\\Tevrok\\"), InstanceLock::nameFor("D:\\Tevrok\\"));
    for (const std::string& path : {std::string("C:\\Tevrok\\"), std::string("/opt/a/"), longPath}) {
        const std::string name = InstanceLock::nameFor(path);
        EXPECT_EQ(name.find_first_of("\\/"), std::string::npos) << name;
        EXPECT_LT(name.size(), 64u);
    }
}
