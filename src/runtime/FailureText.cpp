#include "runtime/FailureText.h"

#include <QDir>

#include <cerrno>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tevrok {

QString FailureText::causeText(Cause cause)
{
    switch (cause) {
    case Cause::Unknown:
        return {};
    case Cause::FileMissing:
        return QStringLiteral("文件或文件夹不存在");
    case Cause::NoPermission:
        return QStringLiteral("没有访问权限");
    case Cause::DiskFull:
        return QStringLiteral("磁盘已满");
    case Cause::TooLarge:
        return QStringLiteral("文件超出了磁盘或系统允许的大小");
    case Cause::IsFolder:
        return QStringLiteral("这是一个文件夹，不是文件");
    case Cause::IsLink:
        return QStringLiteral("这是一个符号链接，程序不会跟随它");
    case Cause::PastReadLimit:
        return QStringLiteral("文件超过了程序读取它的长度上限");
    case Cause::NotRegularFile:
        return QStringLiteral("这不是普通文件（是管道、设备或其他特殊文件）");
    case Cause::InUse:
        return QStringLiteral("文件正被其他程序使用");
    case Cause::ReadOnly:
        return QStringLiteral("磁盘或文件是只读的");
    case Cause::NotADatabase:
        return QStringLiteral("文件不是数据库文件或已损坏");
    case Cause::ConnectionRefused:
        return QStringLiteral("连接被拒绝（对方没有在该端口提供服务）");
    case Cause::TimedOut:
        return QStringLiteral("等待超时，对方没有回应");
    case Cause::HostUnknown:
        return QStringLiteral("找不到主机（地址无法解析）");
    case Cause::NetworkUnreachable:
        return QStringLiteral("网络不通");
    case Cause::ConnectionBroken:
        return QStringLiteral("连接中断");
    case Cause::SecureConnection:
        return QStringLiteral("安全连接失败（证书无效或不受信任）");
    case Cause::LoginRefused:
        return QStringLiteral("登录被拒绝（用户名或密码错误）");
    case Cause::ServerUnreachable:
        return QStringLiteral("找不到数据库服务器，或服务器没有接受连接");
    case Cause::DatabaseUnavailable:
        return QStringLiteral("数据库不存在，或该登录无权访问它");
    case Cause::ServerCertificateUntrusted:
        return QStringLiteral(
            "数据库服务器的证书不受信任（由不受信任的机构颁发，或证书上的名称与服务器名称不符）；"
            "服务器使用自己签发的证书时，可在 tumbel.ini 的 [tevrok] 节设置 trustservercertificate=1");
    case Cause::WindowsLoginRefused:
        return QStringLiteral("Windows 账户登录被拒绝（该账户在数据库服务器上没有登录权限，或服务器无法验证该账户）");
    case Cause::BadAddress:
        return QStringLiteral("地址格式不正确");
    case Cause::NoPrivateFolder:
        return QStringLiteral("安装目录不能写入，本用户的主目录和运行目录中也无法建立自己的运行锁");
    }
    return {};
}

QString FailureText::sentence(const QString& failed, Cause cause, const QString& original)
{
    QString text = failed;
    const QString why = causeText(cause);
    if (!why.isEmpty())
        text += QStringLiteral("：") + why;
    text += QStringLiteral("。");
    const QString detail = original.trimmed();
    if (!detail.isEmpty())
        text += QStringLiteral("详细信息：") + detail;
    return text;
}

namespace {

QString fileClause(FailureText::FileStep step, const QString& path)
{
    QString doing;
    switch (step) {
    case FailureText::FileStep::Read:
        doing = QStringLiteral("无法读取文件“");
        break;
    case FailureText::FileStep::Create:
        doing = QStringLiteral("无法创建文件“");
        break;
    case FailureText::FileStep::Write:
        doing = QStringLiteral("无法写入文件“");
        break;
    case FailureText::FileStep::Remove:
        doing = QStringLiteral("无法删除文件“");
        break;
    }
    return doing + QDir::toNativeSeparators(path) + QStringLiteral("”");
}

// A refusal of the program's own by its text (whatever error number came with it: ELOOP for a
// link on POSIX systems), else the system error's cause.
FailureText::Cause causeOf(int error, std::string_view reason)
{
    if (reason == platform::OwnFile::linkRefused)
        return FailureText::Cause::IsLink;
    if (reason == platform::OwnFile::notRegular)
        return FailureText::Cause::NotRegularFile;
    if (reason.starts_with(platform::OwnFile::pastLimit))
        return FailureText::Cause::PastReadLimit;
    return FailureText::ofSystemError(error);
}

} // namespace

QString FailureText::ofFile(FileStep step, const QString& path, const QString& reason, int systemError)
{
    return sentence(fileClause(step, path), ofSystemError(systemError), reason);
}

QString FailureText::ofFile(FileStep step, const QString& path, const platform::OwnFile::Failure& failure)
{
    return sentence(fileClause(step, path), ofOwnFile(failure), QString::fromUtf8(failure.what()));
}

QString FailureText::ofFile(const QString& path, const platform::FileReplacement::Failure& failure)
{
    const FileStep step =
        failure.step() == platform::FileReplacement::Step::Create ? FileStep::Create : FileStep::Write;
    return sentence(fileClause(step, path), ofReplacement(failure), QString::fromUtf8(failure.what()));
}

FailureText::Cause FailureText::ofReplacement(const platform::FileReplacement::Failure& failure)
{
    return causeOf(failure.error(), failure.what());
}

FailureText::Cause FailureText::ofOwnFile(const platform::OwnFile::Failure& failure)
{
    return causeOf(failure.error(), failure.what());
}

FailureText::Cause FailureText::ofLock(const platform::InstanceLock& lock)
{
    using Refusal = platform::InstanceLock::Refusal;
    switch (lock.refusal()) {
    case Refusal::SystemError:
        return ofSystemError(lock.error());
    case Refusal::Link:
        return Cause::IsLink;
    case Refusal::NotRegular:
        return Cause::NotRegularFile;
    case Refusal::NoPrivateFolder:
        return Cause::NoPrivateFolder;
    }
    return Cause::Unknown;
}

FailureText::Cause FailureText::ofErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Cause::FileMissing;
    case EACCES:
    case EPERM:
        return Cause::NoPermission;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return Cause::DiskFull;
    case EFBIG:
        return Cause::TooLarge;
    case EISDIR:
        return Cause::IsFolder;
    case EBUSY:
    case ETXTBSY:
        return Cause::InUse;
    case EROFS:
        return Cause::ReadOnly;
    case ECONNREFUSED:
        return Cause::ConnectionRefused;
    case ETIMEDOUT:
        return Cause::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return Cause::NetworkUnreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return Cause::ConnectionBroken;
    default:
        return Cause::Unknown;
    }
}

FailureText::Cause FailureText::ofSystemError(int error)
{
#ifdef _WIN32
    switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return Cause::FileMissing;
    case ERROR_ACCESS_DENIED:
        return Cause::NoPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Cause::DiskFull;
    case ERROR_DIRECTORY:
        return Cause::IsFolder;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Cause::InUse;
    case ERROR_WRITE_PROTECT:
        return Cause::ReadOnly;
    // Windows Sockets' errors, which share the numbers of GetLastError().
    case WSAECONNREFUSED:
        return Cause::ConnectionRefused;
    case WSAETIMEDOUT:
        return Cause::TimedOut;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
        return Cause::NetworkUnreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED:
        return Cause::ConnectionBroken;
    default:
        return Cause::Unknown;
    }
#else
    return ofErrno(error);
#endif
}

} // namespace tevrok
