#include "platform/OwnFile.h"
#include "platform/FileReplacement.h"

#include "fixtures/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using tevrok::platform::FileReplacement;
using tevrok::platform::OwnFile;

namespace {

// An installation folder with log/ in it, removed with what is in it.
class Installation {
public:
    Installation()
    {
        char name[] = "/tmp/tevrok-ownfile-XXXXXX";
        path_ = ::mkdtemp(name);
        ::chmod(path_.c_str(), 0755);
        std::filesystem::create_directory(path_ + "/log");
    }
    ~Installation() { std::filesystem::remove_all(path_); }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::string& path() const { return path_; }
    std::string at(const std::string& below) const { return path_ + "/" + below; }
    OwnFile own(const std::string& below) const { return OwnFile(path_, below); }

private:
    std::string path_;
};

void put(const std::string& path, const std::string& content, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    ::close(fd);
}

std::string contentOf(const std::string& path)
{
    // The test's own look goes to regular files only (and not through a link to /dev/zero).
    std::string content;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return content;
    const int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, std::size_t(n));
    if (fd >= 0)
        ::close(fd);
    return content;
}

const std::string dayLog = "log/20261220_qarvo.log";
const std::string line = "2026-12-20 08:30:00.000 成功连接到数据源：SRV01,sfdata\r\n";

} // namespace

// What another user may put in the place of the day's log or of log/ itself: every read,
// append, truncation and replacement refuses it at once (a FIFO never blocks) with a reason that says why,
// and the file a link names keeps its bytes.
TEST(OwnFile, LinksFifosDevicesAndFoldersInTheWayAreRefused)
{
    const struct {
        const char* name;
        std::function<void(const Installation&, const std::string& outside)> prepare;
        std::vector<std::string> reasons;
    } cases[] = {
        {"a link to a file outside",
         [](const Installation& i, const std::string& outside) {
             ASSERT_EQ(::symlink(outside.c_str(), i.at(dayLog).c_str()), 0);
         },
         {OwnFile::linkRefused}},
        {"log/ a link to a folder outside",
         [](const Installation& i, const std::string& outside) {
             std::filesystem::remove(i.at("log"));
             ASSERT_EQ(::symlink(std::filesystem::path(outside).parent_path().c_str(), i.at("log").c_str()), 0);
             ASSERT_EQ(::rename(outside.c_str(), i.at(dayLog).c_str()), 0);
         },
         {OwnFile::linkRefused}},
        {"a FIFO",
         [](const Installation& i, const std::string&) { ASSERT_EQ(::mkfifo(i.at(dayLog).c_str(), 0666), 0); },
         {OwnFile::notRegular}},
        {"a link to /dev/zero",
         [](const Installation& i, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", i.at(dayLog).c_str()), 0); },
         {OwnFile::linkRefused}},
        {"a folder",
         [](const Installation& i, const std::string&) { ASSERT_EQ(::mkdir(i.at(dayLog).c_str(), 0755), 0); },
         {"Is a directory"}},
        {"log/ a file",
         [](const Installation& i, const std::string&) {
             std::filesystem::remove(i.at("log"));
             put(i.at("log"), "");
         },
         {OwnFile::notRegular}},
    };
    const struct {
        const char* name;
        std::function<void(const OwnFile&)> act;
    } actions[] = {
        {"read", [](const OwnFile& f) { f.read(1 << 20); }},
        {"append", [](const OwnFile& f) { f.append(line); }},
        {"truncate", [](const OwnFile& f) { f.truncate(); }},
        {"replace", [](const OwnFile& f) { FileReplacement(f).write(line); }},
    };
    for (const auto& c : cases)
        for (const auto& action : actions) {
            SCOPED_TRACE(std::string(c.name) + ", " + action.name);
            Installation installation;
            char outsideFolder[] = "/tmp/tevrok-outside-XXXXXX";
            const std::string outside = std::string(::mkdtemp(outsideFolder)) + "/20261220_qarvo.log";
            put(outside, "root's own\n", 0600);
            c.prepare(installation, outside);
            const std::string before = contentOf(installation.at(dayLog));
            try {
                action.act(installation.own(dayLog));
                ADD_FAILURE() << "went through";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), std::string(error.what())), c.reasons.end())
                    << error.what();
            }
            EXPECT_EQ(contentOf(installation.at(dayLog)), before);
            struct stat info {};
            if (::stat(outside.c_str(), &info) == 0) {
                EXPECT_EQ(contentOf(outside), "root's own\n");
            }
            std::filesystem::remove_all(std::filesystem::path(outside).parent_path());
        }
}

TEST(OwnFile, ReadsUpToItsBoundAndSaysSoPastIt)
{
    Installation installation;
    const OwnFile file = installation.own(dayLog);
    EXPECT_EQ(file.read(100), std::nullopt);
    EXPECT_EQ(installation.own("missing/folder/file").read(100), std::nullopt);
    put(installation.at(dayLog), std::string(100, 'x'));
    EXPECT_EQ(file.read(100), std::string(100, 'x'));
    EXPECT_EQ(file.size(), 100u);
    put(installation.at(dayLog), std::string(101, 'x'));
    try {
        file.read(100);
        ADD_FAILURE() << "read past the bound";
    } catch (const OwnFile::Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "is longer than the 100 bytes read at most");
    }
}

// The day's log grows by appending: each batch is one write at the end, a missing file is made,
// and a file of another length than the caller last wrote is left alone for a whole rewrite.
TEST(OwnFile, AppendAddsAtTheEndOnlyOfAFileAsLongAsExpected)
{
    Installation installation;
    const OwnFile file = installation.own(dayLog);
    EXPECT_TRUE(file.append(line));
    EXPECT_TRUE(file.append(line, line.size()));
    EXPECT_EQ(contentOf(installation.at(dayLog)), line + line);
    EXPECT_FALSE(file.append("lost\r\n", line.size()));
    EXPECT_EQ(contentOf(installation.at(dayLog)), line + line);

    // A full disk takes the file back to its length before the batch.
    {
        const FileSizeLimit limit(line.size() * 2 + 10);
        EXPECT_THROW(file.append(std::string(100, 'x')), OwnFile::Failure);
    }
    EXPECT_EQ(contentOf(installation.at(dayLog)), line + line);
}

TEST(OwnFile, FoldersAreMadeAndTheLastNamesOfAPathAreTheOwnPart)
{
    Installation installation;
    installation.own("made/log/" + std::string("x.log")).makeFolders();
    struct stat info {};
    ASSERT_EQ(::lstat(installation.at("made/log").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    const struct {
        std::string path;
        int depth;
        std::string folder, below;
    } cases[] = {
        {"log/20261220_qarvo.log", 2, "", "log/20261220_qarvo.log"},
        {"/opt/tevrok/log/20261220_qarvo.log", 2, "/opt/tevrok", "log/20261220_qarvo.log"},
        {"C:\\Tevrok\\tumbel.ini", 1, "C:/Tevrok", "tumbel.ini"},
        {"/tumbel.ini", 1, "/", "tumbel.ini"},
        {"tumbel.ini", 1, "", "tumbel.ini"},
    };
    for (const auto& c : cases) {
        const OwnFile file = OwnFile::below(c.path, c.depth);
        EXPECT_EQ(file.folder(), c.folder) << c.path;
        EXPECT_EQ(file.inside(), c.below) << c.path;
    }
}

namespace {

// Runs a shell command as a clerk of the folder's group (uid 65533, group 65534, no other
// groups) and gives its exit status.
int asClerk(const std::string& command)
{
    const std::string line = "setpriv --reuid=65533 --regid=65534 --clear-groups sh -c '" + command + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct stat statusOf(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

} // namespace

// Root and a clerk of the folder's group share an installation: whoever comes first, log/ and the
// files in it take the folder's group and its access (2775/2770, 664/660), so that the other can
// write the journal and the day's log. A folder of one user's gives them the umask's.
TEST(OwnFile, InAFolderItsGroupMayWriteTheProgramsFoldersAndFilesAreTheGroupsToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a clerk's start needs root to make";
    const struct {
        const char* name;
        mode_t base;
        mode_t folder;
        mode_t file;
        bool clerkWrites;
    } cases[] = {
        {"the group may write, others read", 02775, 02775, 0664, true},
        {"the group may write, others nothing", 02770, 02770, 0660, true},
        {"the group may write, no set-group-ID", 0775, 02775, 0664, true},
        {"a folder of one user's", 0755, 0755, 0644, false},
    };
    const mode_t umask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Installation installation;
        std::filesystem::remove(installation.at("log"));
        ASSERT_EQ(::chown(installation.path().c_str(), 0, 65534), 0);
        ASSERT_EQ(::chmod(installation.path().c_str(), c.base), 0);
        installation.own(dayLog).makeFolders();
        installation.own(dayLog).append(line);
        FileReplacement(installation.own("log/pending_sendlog.txt")).write("{}\n");
        for (const auto& [path, mode] : {std::pair{installation.at("log"), c.folder},
                                         {installation.at(dayLog), c.file},
                                         {installation.at("log/pending_sendlog.txt"), c.file}}) {
            EXPECT_EQ(statusOf(path).st_mode & 07777, mode) << path;
            EXPECT_EQ(statusOf(path).st_gid, c.clerkWrites ? 65534u : 0u) << path;
        }
        EXPECT_EQ(asClerk("printf x >> " + installation.at(dayLog) + " && printf y > " + installation.at("log/new")) ==
                      0,
                  c.clerkWrites);
    }
    {
        SCOPED_TRACE("log/ and its files as an earlier version made them");
        const Installation installation;
        ASSERT_EQ(::chown(installation.path().c_str(), 0, 65534), 0);
        ASSERT_EQ(::chmod(installation.path().c_str(), 02775), 0);
        ASSERT_EQ(::chown(installation.at("log").c_str(), 0, 65534), 0);
        ASSERT_EQ(::chmod(installation.at("log").c_str(), 02755), 0);
        put(installation.at(dayLog), line, 0644);
        ASSERT_EQ(::chown(installation.at(dayLog).c_str(), 0, 65534), 0);
        EXPECT_NE(asClerk("printf x >> " + installation.at(dayLog)), 0);
        installation.own(dayLog).append(line);
        EXPECT_EQ(statusOf(installation.at("log")).st_mode & 07777, 02775u);
        EXPECT_EQ(statusOf(installation.at(dayLog)).st_mode & 07777, 0664u);
        EXPECT_EQ(asClerk("printf x >> " + installation.at(dayLog) + " && printf y > " + installation.at("log/new")),
                  0);
    }
    ::umask(umask);
}
