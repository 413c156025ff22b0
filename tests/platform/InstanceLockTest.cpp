#include "platform/InstanceLock.h"
#include "platform/LockHolderNote.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using tevrok::platform::InstanceLock;

namespace {

// An installation folder of the test's own, readable by everyone (other users' starts must
// reach it), removed with what is in it.
class InstallationFolder {
public:
    explicit InstallationFolder(const char* leaf)
        : path_(std::filesystem::temp_directory_path() /
                ("tevrok-lock-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + leaf))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::permissions(path_, std::filesystem::perms(0755));
    }
    ~InstallationFolder() { std::filesystem::remove_all(path_); }
    InstallationFolder(const InstallationFolder&) = delete;
    InstallationFolder& operator=(const InstallationFolder&) = delete;

    // With its trailing separator, as the program names it.
    std::string folder() const { return path_.string() + "/"; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

TEST(InstanceLock, SecondLockFromSameFolderIsRefusedAndAnotherFolderIsGranted)
{
    const InstallationFolder installation("a");
    const InstallationFolder otherInstallation("b");
    InstanceLock first(installation.folder());
    ASSERT_EQ(first.state(), InstanceLock::State::Owned);
    EXPECT_EQ(first.path(), installation.folder() + "tevrok.lock");

    InstanceLock second(installation.folder());
    EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);

    InstanceLock other(otherInstallation.folder());
    EXPECT_EQ(other.state(), InstanceLock::State::Owned);
}

TEST(InstanceLock, LockIsFreeAgainOnceItsHolderIsGone)
{
    const InstallationFolder installation("released");
    {
        InstanceLock first(installation.folder());
        ASSERT_EQ(first.state(), InstanceLock::State::Owned);
    }
    InstanceLock again(installation.folder());
    EXPECT_EQ(again.state(), InstanceLock::State::Owned);
}

TEST(InstanceLock, AFolderThatIsNotThereGivesNoLockAndSaysWhy)
{
    const InstanceLock lock("/nonexistent-tevrok-folder/");
    EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
    EXPECT_EQ(lock.path(), "/nonexistent-tevrok-folder/tevrok.lock");
    EXPECT_EQ(lock.reason(), "No such file or directory");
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

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    auto path = std::filesystem::temp_directory_path() / ("tevrok-locktest-" + std::to_string(::getpid()) + "-" + leaf);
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
    std::filesystem::remove_all(scratch);
}

// The user's own locks go to the home folder the user database names, else the runtime folder
// the system keeps for the user: places of the user's that nobody else can make first, the same
// for every start whatever its environment.
TEST(PrivateFolder, LocksOfTheUsersOwnLieInItsHomeOrRuntimeFolder)
{
    using tevrok::platform::PrivateFolder;
    const std::vector<std::string> folders = PrivateFolder::lockFolders();
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    std::string home = user->pw_dir;
    if (home.back() != '/')
        home += '/';
    const std::string runtime = "/run/user/" + std::to_string(::geteuid()) + "/tevrok";
    for (const std::string& folder : folders)
        EXPECT_TRUE(folder == home + ".tevrok" || folder == runtime) << folder;
    struct stat info {};
    if (::stat(user->pw_dir, &info) == 0 && info.st_uid == ::geteuid() && !(info.st_mode & S_IWOTH)) {
        ASSERT_FALSE(folders.empty());
        EXPECT_EQ(folders[0], home + ".tevrok");
    }
    {
        ScopedVariable elsewhere("HOME", "/tmp");
        EXPECT_EQ(PrivateFolder::lockFolders(), folders) << "whatever the environment says";
    }
}
#endif

#if !defined(_WIN32)
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// tests/platform/LockProbe run as another user (uid and gid 65534, no other groups): its first
// line, and with hold the lock kept until the probe is destroyed.
class OtherUsersProbe {
public:
    // privateFolders: offered for a lock of the user's own instead of the user's home and
    // runtime folders (uid 65534 has neither).
    OtherUsersProbe(const std::string& folder, bool hold, const std::vector<std::string>& privateFolders = {})
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<const char*> argv = {"setpriv",  "--reuid=65534", "--regid=65534",    "--clear-groups",
                                             LOCK_PROBE, folder.c_str(),  hold ? "hold" : "-"};
            for (const std::string& privateFolder : privateFolders)
                argv.push_back(privateFolder.c_str());
            argv.push_back(nullptr);
            ::execvp("setpriv", const_cast<char**>(argv.data()));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line_ += c;
        ::close(out[0]);
    }
    ~OtherUsersProbe()
    {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    OtherUsersProbe(const OtherUsersProbe&) = delete;
    OtherUsersProbe& operator=(const OtherUsersProbe&) = delete;

    const std::string& line() const { return line_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::string line_;
};

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

// Root and another user start from one installation folder, in either order. Whoever may write
// the folder shares its one lock; someone who may not can neither take it nor break it, and the
// lock file gives nobody more than the folder does.
TEST(InstanceLock, OtherUsersShareTheFoldersLockOrCannotTouchIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a program as another user needs root";
    {
        SCOPED_TRACE("a user who may not write the folder, while root holds the lock");
        const InstallationFolder installation("stranger-second");
        const InstanceLock root(installation.folder());
        ASSERT_EQ(root.state(), InstanceLock::State::Owned);
        EXPECT_EQ(modeOf(installation.path() / "tevrok.lock"), 0600u);
        const OtherUsersProbe stranger(installation.folder(), true);
        EXPECT_EQ(stranger.line(), "failed " + installation.folder() + "tevrok.lock: Permission denied");
        EXPECT_EQ(InstanceLock(installation.folder()).state(), InstanceLock::State::HeldByAnother);
    }
    {
        SCOPED_TRACE("a user who may not write the folder, first");
        const InstallationFolder installation("stranger-first");
        // A home of the stranger's own; the lock folder that /tmp offered is taken by someone
        // else, which no longer matters.
        const InstallationFolder home("stranger-home");
        ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
        ::mkdir("/tmp/tevrok-65534", 0700);
        const OtherUsersProbe stranger(installation.folder(), true, {(home.path() / ".tevrok").string()});
        // A lock of the stranger's own, somewhere only the stranger can write.
        EXPECT_EQ(stranger.line().rfind("owned " + (home.path() / ".tevrok/").string(), 0), 0u) << stranger.line();
        const InstanceLock root(installation.folder());
        EXPECT_EQ(root.state(), InstanceLock::State::Owned);
        ::rmdir("/tmp/tevrok-65534");
    }
    {
        SCOPED_TRACE("a user who may not write the folder and has no folder of its own");
        const InstallationFolder installation("stranger-nowhere");
        const InstallationFolder rootsOwn("roots-own");
        const OtherUsersProbe stranger(installation.folder(), false, {(rootsOwn.path() / ".tevrok").string()});
        EXPECT_EQ(stranger.line().rfind("failed ", 0), 0u) << stranger.line();
        EXPECT_NE(stranger.line().find("no folder of this user's own can hold one"), std::string::npos)
            << stranger.line();
    }
    for (const bool clerkFirst : {true, false}) {
        SCOPED_TRACE(clerkFirst ? "a clerk of the folder's group, first" : "a clerk of the folder's group, second");
        const InstallationFolder installation(clerkFirst ? "clerk-first" : "clerk-second");
        ASSERT_EQ(::chown(installation.path().c_str(), 0, 65534), 0);
        ASSERT_EQ(::chmod(installation.path().c_str(), 0775), 0);
        std::optional<InstanceLock> root;
        if (!clerkFirst) {
            root.emplace(installation.folder());
            ASSERT_EQ(root->state(), InstanceLock::State::Owned);
        }
        const OtherUsersProbe clerk(installation.folder(), true);
        EXPECT_EQ(clerk.line(), (clerkFirst ? "owned " : "held ") + installation.folder() + "tevrok.lock");
        if (clerkFirst) {
            EXPECT_EQ(InstanceLock(installation.folder()).state(), InstanceLock::State::HeldByAnother);
        }
        struct stat info {};
        ASSERT_EQ(::lstat((installation.path() / "tevrok.lock").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0660u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}

// What another user may put in the place of the lock file of a folder they may write (a link
// to a file of root's, a FIFO, a folder) gives no lock, with the reason, and the file the link
// names is left as it was.
TEST(InstanceLock, ALinkOrFifoInThePlaceOfTheLockFileGivesNoLock)
{
    const struct {
        const char* name;
        int (*make)(const char* at);
        const char* reason;
        InstanceLock::Refusal refusal;
        int error;
    } cases[] = {
        {"a link", [](const char* at) { return ::symlink("/etc/passwd", at); },
         "is a symbolic link, which is not followed", InstanceLock::Refusal::Link, 0},
        {"a FIFO", [](const char* at) { return ::mkfifo(at, 0666); }, "is not a regular file",
         InstanceLock::Refusal::NotRegular, 0},
        {"a folder", [](const char* at) { return ::mkdir(at, 0777); }, "Is a directory",
         InstanceLock::Refusal::SystemError, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallationFolder installation("in-the-way");
        ASSERT_EQ(c.make((installation.path() / "tevrok.lock").c_str()), 0);
        const InstanceLock lock(installation.folder());
        EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
        EXPECT_EQ(lock.reason(), c.reason);
        EXPECT_EQ(lock.refusal(), c.refusal);
        EXPECT_EQ(lock.error(), c.error);
    }
}
#endif

// The note beside the lock names the holder that wrote it last; anything else names nobody.
TEST(LockHolderNote, NamesTheLastHolderAndNobodyForAMissingOrForeignNote)
{
    using tevrok::platform::LockHolderNote;
    const InstallationFolder installation("note");
    EXPECT_EQ(LockHolderNote::read(installation.folder()), LockHolderNote::Holder::Unknown);
    for (const LockHolderNote::Holder holder :
         {LockHolderNote::Holder::DailyUpload, LockHolderNote::Holder::Window, LockHolderNote::Holder::DailyUpload}) {
        LockHolderNote::leave(installation.folder(), holder);
        EXPECT_EQ(LockHolderNote::read(installation.folder()), holder);
    }
    for (const char* foreign : {"", "tevrok-upload", "someone else\n"}) {
        std::ofstream(installation.path() / LockHolderNote::fileName, std::ios::binary | std::ios::trunc) << foreign;
        EXPECT_EQ(LockHolderNote::read(installation.folder()), LockHolderNote::Holder::Unknown) << foreign;
    }
    // A link in the note's place is neither followed nor written through.
    const auto target = installation.path() / "elsewhere";
    std::ofstream(target) << "tevrok-upload\n";
    std::filesystem::remove(installation.path() / LockHolderNote::fileName);
    std::filesystem::create_symlink(target, installation.path() / LockHolderNote::fileName);
    EXPECT_EQ(LockHolderNote::read(installation.folder()), LockHolderNote::Holder::Unknown);
    LockHolderNote::leave(installation.folder(), LockHolderNote::Holder::Window);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "tevrok-upload\n");
}
