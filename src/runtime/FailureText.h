#pragma once

#include "platform/FileReplacement.h"
#include "platform/InstanceLock.h"
#include "platform/OwnFile.h"

#include <QString>

namespace tevrok {

// How the program tells an operator that something failed: a Chinese sentence that says what
// failed and, where it is one of the common ones, why; then the system's or the library's own
// text, which is often English, for whoever looks further:
//
//     无法写入文件“D:\导出\表.xls”：磁盘已满。详细信息：No space left on device
//
// Each source of errors (the system's error numbers here, libcurl's codes in the transport,
// the database driver's codes in the data layer) sorts its errors into the causes below.
class FailureText {
public:
    enum class Cause {
        Unknown, // said by the original text alone
        FileMissing,
        NoPermission,
        DiskFull,
        TooLarge,
        IsFolder,
        IsLink,
        NotRegularFile,
        PastReadLimit,
        InUse,
        ReadOnly,
        NotADatabase,
        ConnectionRefused,
        TimedOut,
        HostUnknown,
        NetworkUnreachable,
        ConnectionBroken,
        SecureConnection,
        LoginRefused,
        ServerUnreachable,
        DatabaseUnavailable,
        ServerCertificateUntrusted,
        WindowsLoginRefused,
        BadAddress,
        NoPrivateFolder,
    };

    // The cause in Chinese, or an empty text for Unknown.
    static QString causeText(Cause cause);

    // "<failed>：<cause>。详细信息：<original>". Without a cause the sentence ends after
    // <failed>; without an original text it ends after the sentence. failed is a Chinese
    // clause without a final full stop ("无法打开数据库文件 X").
    static QString sentence(const QString& failed, Cause cause, const QString& original = QString());

    // What the program was doing with a file when it failed.
    enum class FileStep { Read, Create, Write, Remove };
    // "无法读取文件“<path>”：<cause>。详细信息：<reason>" (创建, 写入, 删除), the path with the
    // system's separators.
    static QString ofFile(FileStep step, const QString& path, const QString& reason, int systemError = 0);
    static QString ofFile(FileStep step, const QString& path, const platform::OwnFile::Failure& failure);
    // A replacement that could not make its new file (创建) or write it (写入).
    static QString ofFile(const QString& path, const platform::FileReplacement::Failure& failure);

    // The cause of an error number of the C library (errno).
    static Cause ofErrno(int error);
    // The cause of a refusal of one of the program's own files (platform::OwnFile), or of its
    // system error.
    static Cause ofOwnFile(const platform::OwnFile::Failure& failure);
    // The cause of a failed replacement: a refusal of the program's own, or its system error.
    static Cause ofReplacement(const platform::FileReplacement::Failure& failure);
    // Why the installation's lock could not be had.
    static Cause ofLock(const platform::InstanceLock& lock);
    // The cause of a system error number: errno on POSIX, GetLastError() on Windows.
    static Cause ofSystemError(int error);
};

} // namespace tevrok
