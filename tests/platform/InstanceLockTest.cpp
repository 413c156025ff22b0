#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

using tevrok::platform::InstanceLock;

TEST(InstanceLock, SecondLockFromSameFolderIsRefusedAndAnotherFolderIsGranted)
{
    const std::string folder =
        "/opt/tevrok-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "/a/";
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
    {
        InstanceLock first(folder);
        ASSERT_EQ(first.state(), InstanceLock::State::Owned);
    }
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

#if !defined(_WIN32)
#include "platform/posix/PrivateFolder.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for the scope, restoring what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::filesystem::path scratchFolder(const char* leaf)
{
    const auto path =
        std::filesystem::temp_directory_path() / ("tevrok-locktest-" + std::to_string(::getpid()) + "-" + leaf);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

} // namespace

// A desktop session, a timer, cron and a remote shell give a start different runtime and
// temporary folders; one installation folder is still one lock.
TEST(InstanceLock, StartsWithDifferentRuntimeAndTemporaryFoldersShareTheLock)
{
    const std::filesystem::path scratch = scratchFolder("env");
    const std::string folder = (scratch / "install").string() + "/";
    std::filesystem::create_directories(scratch / "install");
    std::filesystem::create_directories(scratch / "a");
    std::filesystem::create_directories(scratch / "b");

    std::optional<InstanceLock> first;
    {
        ScopedVariable runtime("XDG_RUNTIME_DIR", (scratch / "a").string());
        ScopedVariable tmp("TMPDIR", (scratch / "a").string());
        first.emplace(folder);
        ASSERT_EQ(first->state(), InstanceLock::State::Owned);
    }
    {
        ScopedVariable runtime("XDG_RUNTIME_DIR", (scratch / "b").string());
        ScopedVariable tmp("TMPDIR", (scratch / "b").string());
        EXPECT_EQ(InstanceLock(folder).state(), InstanceLock::State::HeldByAnother);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock(folder).state(), InstanceLock::State::HeldByAnother);
    // The same folder reached through a symbolic link or without its trailing separator.
    std::filesystem::create_directory_symlink(scratch / "install", scratch / "link");
    EXPECT_EQ(InstanceLock((scratch / "link").string() + "/").state(), InstanceLock::State::HeldByAnother);
    EXPECT_EQ(InstanceLock((scratch / "install").string()).state(), InstanceLock::State::HeldByAnother);
    first.reset();
    EXPECT_EQ(InstanceLock(folder).state(), InstanceLock::State::Owned);
    std::filesystem::remove_all(scratch);
}

// The lock folder lies in the shared /tmp: what another user may have put in its place is
// refused.
TEST(PrivateFolder, OnlyARealFolderOfTheUserWithoutOthersAccessIsTaken)
{
    using tevrok::platform::PrivateFolder;
    const std::filesystem::path scratch = scratchFolder("private");
    const auto at = [&](const char* leaf) { return (scratch / leaf).string(); };

    EXPECT_TRUE(PrivateFolder::prepare(at("missing")));
    struct stat info {};
    ASSERT_EQ(::lstat(at("missing").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(PrivateFolder::prepare(at("missing"))) << "found again";

    std::filesystem::create_directory_symlink(at("missing"), at("link"));
    EXPECT_FALSE(PrivateFolder::prepare(at("link")));

    {
        std::FILE* file = std::fopen(at("file").c_str(), "w");
        ASSERT_TRUE(file);
        std::fclose(file);
    }
    EXPECT_FALSE(PrivateFolder::prepare(at("file")));

    ::mkdir(at("open").c_str(), 0700);
    ::chmod(at("open").c_str(), 0777);
    EXPECT_FALSE(PrivateFolder::prepare(at("open")));

    if (::geteuid() == 0) { // only root can give a folder to somebody else
        ::mkdir(at("theirs").c_str(), 0700);
        ASSERT_EQ(::chown(at("theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(PrivateFolder::prepare(at("theirs")));
    }
    EXPECT_EQ(PrivateFolder::lockFolder(), "/tmp/tevrok-" + std::to_string(::geteuid()));
    std::filesystem::remove_all(scratch);
}
#endif
