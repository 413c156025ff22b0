#include "platform/FileReplacement.h"

#include "fixtures/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tevrok::platform::FileReplacement;

namespace {

// A fresh folder for each case, removed with what is in it.
class Folder {
public:
    Folder()
    {
        char name[] = "/tmp/tevrok-replace-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~Folder()
    {
        ::chmod(path_.c_str(), 0700);
        for (const std::string& entry : entries())
            ::unlink((path_ + "/" + entry).c_str());
        ::rmdir(path_.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string path_;
};

void put(const std::string& path, const std::string& content, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

std::optional<std::string> contentOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, std::size_t(n));
    ::close(fd);
    return content;
}

struct stat statOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// A folder that refuses new files, as a read-only installation folder does for a user (and
// as no folder does for root, who therefore cannot be shown the real one).
class RefusingFolder : public FileReplacement {
public:
    using FileReplacement::FileReplacement;

protected:
    int createTemporary(const std::string&, const std::string&, std::string&, Handle&) override { return EACCES; }
};

const std::string oldContent = "[option]\r\nmydata=sfdata\r\nmy=SRV01\r\nuser=sa\r\npassword=MTIz\r\ndsopen=0\r\n";

TEST(FileReplacement, ReplacesTheWholeFileAndLeavesNothingBeside)
{
    const struct {
        const char* name;
        bool folderRefuses;
        std::string content;
    } cases[] = {
        {"longer", false, oldContent + "dstime=0:10:00\r\n"},
        {"shorter", false, "[option]\r\n"},
        {"empty", false, ""},
        {"longer, in place", true, oldContent + "dstime=0:10:00\r\n"},
        {"shorter, in place", true, "[option]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string path = folder.file("tumbel.ini");
        put(path, oldContent, 0640);
        const ino_t before = statOf(path).st_ino;
        if (c.folderRefuses)
            RefusingFolder(path).write(c.content);
        else
            FileReplacement(path).write(c.content);
        EXPECT_EQ(contentOf(path), c.content);
        EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
        // In place means the same file; otherwise a new one took the name.
        EXPECT_EQ(statOf(path).st_ino == before, c.folderRefuses);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"tumbel.ini"});
    }
}

// A process ended in the middle of a replacement (killed, or the power gone) leaves the new file
// beside the old one; what is left of such replacements of a file goes when asked, and nothing
// else in the folder does.
TEST(FileReplacement, LeftoversOfReplacementsEndedMidwayAreRemovedAndNothingElse)
{
    Folder folder;
    const tevrok::platform::OwnFile download(folder.path(), "TEVROK.NEW");
    put(folder.file("TEVROK.NEW"), "the last download");
    for (const char* other : {".TEVROK.NEW.old", "TEVROK.NEW.abcdef", ".TEVROK.NEWX.abcdef", ".tumbel.ini.abcdef"})
        put(folder.file(other), "not a leftover of TEVROK.NEW");
    for (int run = 0; run < 2; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            FileReplacement(download).write([](const FileReplacement::Put& put) {
                put("half a build");
                ::_exit(0); // ended in the middle, as a kill would end it
            });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    ASSERT_EQ(folder.entries().size(), 7u) << "two replacements left their new files";
    FileReplacement::removeLeftovers(download);
    std::vector<std::string> left = folder.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".TEVROK.NEW.old", ".TEVROK.NEWX.abcdef", ".tumbel.ini.abcdef",
                                              "TEVROK.NEW", "TEVROK.NEW.abcdef"}));
    EXPECT_EQ(contentOf(folder.file("TEVROK.NEW")), "the last download");
}

TEST(FileReplacement, NewFilesGetTheUsualOrTheProgramsPermissions)
{
    Folder folder;
    const mode_t previous = ::umask(022);
    FileReplacement(folder.file("export.csv")).write("a,b\r\n");
    FileReplacement(folder.file("run.cmd"), FileReplacement::Kind::Program).write("TIMEOUT /T 2\r\n");
    put(folder.file("launcher.desktop"), "old", 0600);
    FileReplacement(folder.file("launcher.desktop"), FileReplacement::Kind::Program).write("[Desktop Entry]\n");
    ::umask(previous);
    EXPECT_EQ(statOf(folder.file("export.csv")).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(folder.file("run.cmd")).st_mode & 07777, 0755u);
    EXPECT_EQ(statOf(folder.file("launcher.desktop")).st_mode & 07777, 0755u);
    EXPECT_EQ(contentOf(folder.file("run.cmd")), "TIMEOUT /T 2\r\n");
}

TEST(FileReplacement, ALinkKeepsPointingAtTheReplacedFile)
{
    Folder folder;
    put(folder.file("real.ini"), oldContent);
    ASSERT_EQ(::symlink("real.ini", folder.file("tumbel.ini").c_str()), 0);
    FileReplacement(folder.file("tumbel.ini")).write("[option]\r\n");
    struct stat link {};
    ASSERT_EQ(::lstat(folder.file("tumbel.ini").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(contentOf(folder.file("real.ini")), "[option]\r\n");
}

// An export goes where the operator chose, through a link of theirs; a link that another user
// put in that place leads nowhere but into that user's own files.
TEST(FileReplacement, ALinkOfAnotherUserIsFollowedOnlyIntoThatUsersFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    Folder folder;
    put(folder.file("real.csv"), "root's own\n", 0600);
    ASSERT_EQ(::symlink("real.csv", folder.file("export.csv").c_str()), 0);
    ASSERT_EQ(::lchown(folder.file("export.csv").c_str(), 65534, 65534), 0);
    try {
        FileReplacement(folder.file("export.csv")).write("a,b\r\n");
        ADD_FAILURE() << "written through another user's link";
    } catch (const FileReplacement::Failure& failure) {
        EXPECT_EQ(failure.step(), FileReplacement::Step::Create);
        EXPECT_EQ(std::string(failure.what()), tevrok::platform::OwnFile::linkRefused);
    }
    EXPECT_EQ(contentOf(folder.file("real.csv")), "root's own\n");

    ASSERT_EQ(::chown(folder.file("real.csv").c_str(), 65534, 65534), 0);
    FileReplacement(folder.file("export.csv")).write("a,b\r\n");
    EXPECT_EQ(contentOf(folder.file("real.csv")), "a,b\r\n");
}

// A full disk, a folder in the way, a folder that refuses new files for a file that is not
// there: the old file stays byte for byte, nothing is left beside it, and the failure says
// which step failed and why.
TEST(FileReplacement, FailureLeavesTheOldFileAsItWas)
{
    const std::string bigger = oldContent + std::string(64 * 1024, 'x');
    const struct {
        const char* name;
        bool folderRefuses;
        bool fullDisk;
        std::function<void(const Folder&)> prepare;
        FileReplacement::Step step;
        std::string reason;
    } cases[] = {
        {"full disk", false, true, {}, FileReplacement::Step::Write, "File too large"},
        {"full disk, in place", true, true, {}, FileReplacement::Step::Write, "File too large"},
        {"a folder of the name", false, false,
         [](const Folder& folder) {
             ::unlink(folder.file("tumbel.ini").c_str());
             ::mkdir(folder.file("tumbel.ini").c_str(), 0700);
         },
         FileReplacement::Step::Create, "Is a directory"},
        {"refused, no file to write in", true, false,
         [](const Folder& folder) { ::unlink(folder.file("tumbel.ini").c_str()); }, FileReplacement::Step::Create,
         "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string path = folder.file("tumbel.ini");
        put(path, oldContent);
        if (c.prepare)
            c.prepare(folder);
        const std::optional<std::string> before = contentOf(path);
        const std::vector<std::string> entries = folder.entries();
        try {
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(4096);
            if (c.folderRefuses)
                RefusingFolder(path).write(bigger);
            else
                FileReplacement(path).write(bigger);
            ADD_FAILURE() << "written";
        } catch (const FileReplacement::Failure& failure) {
            EXPECT_EQ(failure.step(), c.step);
            EXPECT_EQ(std::string(failure.what()), c.reason);
        }
        EXPECT_EQ(contentOf(path), before);
        EXPECT_EQ(folder.entries(), entries);
    }
}

// Content handed over piece by piece as it is made: every piece lands in order, in the new
// file and in place. A write that fails ends in the write's failure whether the producer stops,
// goes on or throws its own error after the refusal; an error of the producer's own passes
// out as it is. Either way the old file stays and nothing is left beside it.
TEST(FileReplacement, ProducedContentIsWrittenAsItComesAndAFailureKeepsTheOldFile)
{
    struct StoppedProducing : std::runtime_error {
        StoppedProducing() : std::runtime_error("stopped") {}
    };
    enum class After { Stop, GoOn, Throw };
    const std::string piece(40 * 1024, 'x');
    constexpr int pieces = 8;
    const struct {
        const char* name;
        bool folderRefuses;
        bool fullDisk;
        After afterRefusal;
        bool producerFails;
        std::optional<std::string> reason; // of the replacement's failure; none when written
    } cases[] = {
        {"written", false, false, After::Stop, false, std::nullopt},
        {"written in place", true, false, After::Stop, false, std::nullopt},
        {"full disk, the producer stops", false, true, After::Stop, false, "File too large"},
        {"full disk, the producer goes on", false, true, After::GoOn, false, "File too large"},
        {"full disk, the producer throws", false, true, After::Throw, false, "File too large"},
        {"the producer's own error", false, false, After::Stop, true, std::nullopt},
        {"the producer's own error, in place", true, false, After::Stop, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string path = folder.file("export.csv");
        put(path, oldContent);
        int refusals = 0;
        const FileReplacement::Producer produce = [&](const FileReplacement::Put& write) {
            for (int i = 0; i < pieces; ++i) {
                if (c.producerFails && i == pieces / 2)
                    throw StoppedProducing();
                if (write(std::to_string(i) + piece))
                    continue;
                ++refusals;
                if (c.afterRefusal == After::Stop)
                    return;
                if (c.afterRefusal == After::Throw)
                    throw StoppedProducing();
            }
        };
        std::optional<FileSizeLimit> limit;
        // Room for two pieces and a half: the third is refused.
        if (c.fullDisk)
            limit.emplace(piece.size() * 5 / 2);
        try {
            if (c.folderRefuses)
                RefusingFolder(path).write(produce);
            else
                FileReplacement(path).write(produce);
            EXPECT_FALSE(c.reason || c.producerFails) << "written";
        } catch (const FileReplacement::Failure& failure) {
            EXPECT_EQ(failure.step(), FileReplacement::Step::Write);
            EXPECT_EQ(std::optional<std::string>(failure.what()), c.reason);
        } catch (const StoppedProducing&) {
            EXPECT_TRUE(c.producerFails) << "the producer's error instead of the write's";
        }
        limit.reset();
        std::string whole;
        for (int i = 0; i < pieces; ++i)
            whole += std::to_string(i) + piece;
        EXPECT_EQ(contentOf(path), c.reason || c.producerFails ? oldContent : whole);
        EXPECT_EQ(refusals, c.fullDisk ? (c.afterRefusal == After::GoOn ? pieces - 2 : 1) : 0);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"export.csv"});
    }
}

TEST(FileReplacement, ReadOnlyFolderGetsTheFileWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may create files in any folder; the refusing folder is played in "
                        "ReplacesTheWholeFileAndLeavesNothingBeside";
    Folder folder;
    const std::string path = folder.file("tumbel.ini");
    put(path, oldContent);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    FileReplacement(path).write(oldContent + "dstime=0:10:00\r\n");
    EXPECT_EQ(contentOf(path), oldContent + "dstime=0:10:00\r\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"tumbel.ini"});
}

} // namespace
