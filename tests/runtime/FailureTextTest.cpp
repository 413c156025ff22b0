#include "runtime/FailureText.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tevrok {
namespace {

using Cause = FailureText::Cause;

// The common failures of a file or a connection, by the C library's number: the operator reads
// the cause in Chinese, then the library's own text.
TEST(FailureText, TheCommonErrorNumbersAreNamedInChineseBeforeTheSystemsText)
{
    const struct {
        int error;
        const char* cause;
    } cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {ENOTDIR, "文件或文件夹不存在"},
        {EACCES, "没有访问权限"},
        {EPERM, "没有访问权限"},
        {ENOSPC, "磁盘已满"},
        {EFBIG, "文件超出了磁盘或系统允许的大小"},
        {EISDIR, "这是一个文件夹，不是文件"},
        {EROFS, "磁盘或文件是只读的"},
        {ECONNREFUSED, "连接被拒绝（对方没有在该端口提供服务）"},
        {ETIMEDOUT, "等待超时，对方没有回应"},
        {ENETUNREACH, "网络不通"},
        {ECONNRESET, "连接中断"},
    };
    for (const auto& c : cases) {
        const QString original = QString::fromLocal8Bit(std::strerror(c.error));
        SCOPED_TRACE(original.toStdString());
        EXPECT_EQ(
            FailureText::sentence(QStringLiteral("无法写入文件“D:\\表.xls”"), FailureText::ofErrno(c.error), original),
            QStringLiteral("无法写入文件“D:\\表.xls”：") + QString::fromUtf8(c.cause) + QStringLiteral("。详细信息：") +
                original);
    }
}

// A number of no common cause leaves the sentence to say what failed, and the system's text why.
TEST(FailureText, AnUncommonCauseOrAMissingOriginalShortensTheSentence)
{
    const struct {
        Cause cause;
        const char* original;
        const char* expected;
    } cases[] = {
        {FailureText::ofErrno(EINVAL), "Invalid argument", "无法打开数据库。详细信息：Invalid argument"},
        {Cause::DiskFull, "", "无法打开数据库：磁盘已满。"},
        {Cause::Unknown, " \n", "无法打开数据库。"},
        // The driver's text often ends in a line break.
        {Cause::LoginRefused, "Login failed for user 'sa'.\n",
         "无法打开数据库：登录被拒绝（用户名或密码错误）。详细信息：Login failed for user 'sa'."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureText::sentence(QStringLiteral("无法打开数据库"), c.cause, QString::fromUtf8(c.original)),
                  QString::fromUtf8(c.expected));
}

// What the program refuses of its own files (a link, a FIFO or a device in their place, a file
// longer than it reads) is said in Chinese too, whichever operation met it.
TEST(FailureText, ARefusalOfTheProgramsOwnFileIsNamedInChinese)
{
    using platform::OwnFile;
    const QString path = QStringLiteral("log/send_journal.txt");
    const struct {
        std::string reason;
        int error; // what comes with it: ELOOP for a link on POSIX systems
        const char* cause;
    } cases[] = {
        {OwnFile::linkRefused, 0, "这是一个符号链接，程序不会跟随它"},
        {OwnFile::linkRefused, ELOOP, "这是一个符号链接，程序不会跟随它"},
        {OwnFile::notRegular, 0, "这不是普通文件（是管道、设备或其他特殊文件）"},
        {OwnFile::pastLimitReason(1024 * 1024), 0, "文件超过了程序读取它的长度上限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString expected = QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(path)) +
                                 QString::fromUtf8(c.cause) + QStringLiteral("。详细信息：") +
                                 QString::fromUtf8(c.reason.c_str());
        EXPECT_EQ(FailureText::ofFile(FailureText::FileStep::Write, path, OwnFile::Failure(c.reason)), expected);
        EXPECT_EQ(FailureText::ofFile(
                      path, platform::FileReplacement::Failure(platform::FileReplacement::Step::Write, c.reason)),
                  expected);
    }
}

// The system's own numbers: GetLastError()'s and Windows Sockets' on Windows, errno elsewhere.
TEST(FailureText, SystemErrorNumbersOfThisSystemAreSorted)
{
#ifdef _WIN32
    const struct {
        DWORD error;
        Cause cause;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, Cause::FileMissing},
        {ERROR_PATH_NOT_FOUND, Cause::FileMissing},
        {ERROR_ACCESS_DENIED, Cause::NoPermission},
        {ERROR_DISK_FULL, Cause::DiskFull},
        {ERROR_HANDLE_DISK_FULL, Cause::DiskFull},
        {ERROR_DIRECTORY, Cause::IsFolder},
        {ERROR_SHARING_VIOLATION, Cause::InUse},
        {WSAECONNREFUSED, Cause::ConnectionRefused},
        {WSAETIMEDOUT, Cause::TimedOut},
        {WSAEHOSTUNREACH, Cause::NetworkUnreachable},
        {ERROR_INVALID_FUNCTION, Cause::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureText::ofSystemError(static_cast<int>(c.error)), c.cause) << c.error;
#else
    for (const int error : {ENOENT, EACCES, ENOSPC, EISDIR, ECONNREFUSED, EINVAL})
        EXPECT_EQ(FailureText::ofSystemError(error), FailureText::ofErrno(error)) << error;
#endif
}

} // namespace
} // namespace tevrok
