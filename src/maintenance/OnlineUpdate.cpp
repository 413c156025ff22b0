#include "maintenance/OnlineUpdate.h"

#include "config/BuildSettings.h"
#include "config/ProgramKeys.h"
#include "log/ActivityLog.h"
#include "maintenance/FormatByteCount.h"
#include "maintenance/UpdateScript.h"
#include "maintenance/UpdateSignature.h"
#include "runtime/FailureText.h"
#include "runtime/MessageDelay.h"
#include "widgets/Dialogs.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {

using Ending = OnlineUpdate::Ending;

std::int32_t low32(std::int64_t count)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
}

// A signature is a few dozen bytes; anything much longer is not one.
constexpr std::int64_t signatureLimit = 4096;

const QString notUpdated = QStringLiteral("程序没有更新。");

// A sentence of the update's ending, then below it the failure's own text: a sentence that says
// what failed and why, the library's or the system's text after it. A bare text of a library or
// of the system is shown as the details.
QString withDetail(const QString& sentence, const QString& detail)
{
    const QString details = QStringLiteral("详细信息：");
    const QString text = detail.trimmed();
    if (text.isEmpty())
        return sentence;
    return sentence + QStringLiteral("\n\n") + (text.contains(details) ? text : details + text);
}

// failed: a clause naming the file as %1, without a full stop; systemError: errno, when known.
OnlineUpdate::Result fileFailure(const QString& failed, const QString& path, const QString& detail, int systemError = 0)
{
    QString sentence = failed.arg(QDir::toNativeSeparators(path));
    const QString cause = FailureText::causeText(FailureText::ofErrno(systemError));
    if (!cause.isEmpty())
        sentence += QStringLiteral("：") + cause;
    return {Ending::FileFailed, withDetail(sentence + QStringLiteral("。") + notUpdated, detail)};
}

} // namespace

OnlineUpdate::Settings OnlineUpdate::programSettings(const IniFile& ini, const QString& executablePath)
{
    Settings settings;
    settings.updateUrl = ProgramKeys::updateUrl(ini);
    settings.publicKeyHex = QString::fromLatin1(build::updatePublicKey);
    settings.executablePath = executablePath;
    return settings;
}

OnlineUpdate::OnlineUpdate(Context context, Settings settings)
    : context_(std::move(context)), settings_(std::move(settings)), progressLabel_(context_.progressLabel)
{
}

QRect OnlineUpdate::progressBarGeometry(const QRect& panel1)
{
    return QRect(panel1.left() + 2, 0, panel1.width() - 4, progressBarHeight);
}

OnlineUpdate::Result OnlineUpdate::run()
{
    // Every ending takes the bar away, a failed download's too: it would otherwise stay over
    // the schedule's status panel for the rest of the run. So does an error that is not one of
    // the update's endings (memory), which the general error display then shows.
    const auto takeBarAway = [this] {
        context_.progressBar->hide();
        progressLabel_.restore();
    };
    Result result;
    try {
        result = attempt();
    } catch (...) {
        takeBarAway();
        throw;
    }
    takeBarAway();
    if (result.ending == Ending::Started)
        Dialogs::current().information(context_.parent, QStringLiteral("提示"), result.message);
    else
        Dialogs::current().message(context_.parent, QStringLiteral("错误信息"), result.message, Dialogs::Icon::Error,
                                   Dialogs::Buttons::Ok);
    return result;
}

OnlineUpdate::Result OnlineUpdate::attempt()
{
    QProgressBar* bar = context_.progressBar;
    // A download without an announced length leaves the range at -1..-1; position 0 needs 0 in it.
    bar->setMinimum(0);
    bar->setValue(0);
    bar->show();
    context_.log.add(QStringLiteral(" --- 开始下载..."));

    const QDir folder(settings_.folder.isEmpty() ? QDir::currentPath() : settings_.folder);
    const QString downloadPath = folder.filePath(downloadFileName);
    int status = 0;
    {
        QFile download(downloadPath);
        // errno, where the system's file calls set it (not on Windows), gives the cause.
        errno = 0;
        if (download.exists() && !download.remove()) {
            const int systemError = errno;
            return fileFailure(QStringLiteral("无法删除上次下载的更新文件 %1"), downloadPath, download.errorString(),
                               systemError);
        }
        // Unbuffered: every received block is on disk when the client moves on, and a failed
        // write is reported by the write itself.
        errno = 0;
        if (!download.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            const int systemError = errno;
            return fileFailure(QStringLiteral("无法创建更新文件 %1"), downloadPath, download.errorString(),
                               systemError);
        }
        UpdateHttpClient::Events events;
        events.receiveData = [this](std::int64_t length, std::int64_t count, bool& abort) {
            receiveData(length, count, abort);
        };
        events.requestCompleted = [this] { requestCompleted(); };
        // A failure leaves the file closed (by its destructor) on disk as far as it got. The
        // client's text says what failed and why; a failed write is the file's own error.
        try {
            status = UpdateHttpClient(settings_.connectTimeout, settings_.stallTimeout)
                         .get(settings_.updateUrl, download, events);
        } catch (const std::runtime_error& failure) {
            const QString detail = QString::fromUtf8(failure.what());
            if (download.error() != QFileDevice::NoError)
                return fileFailure(QStringLiteral("无法写入更新文件 %1"), downloadPath, download.errorString());
            return {Ending::RequestFailed, withDetail(QStringLiteral("下载更新失败，") + notUpdated, detail)};
        }
        download.close();
        if (download.error() != QFileDevice::NoError)
            return fileFailure(QStringLiteral("无法写入更新文件 %1"), downloadPath, download.errorString());
    }

    if (status < 200 || status >= 300) {
        QFile::remove(downloadPath);
        context_.log.add(rejectedText);
        return {Ending::Refused, QStringLiteral("更新服务器拒绝了下载请求（HTTP 状态 %1）。").arg(status) + notUpdated};
    }
    const Check check = verification(downloadPath);
    if (check != Check::Valid) {
        QFile::remove(downloadPath);
        context_.log.add(rejectedText);
        QString sentence;
        switch (check) {
        case Check::NoKey:
            sentence = QStringLiteral("本程序没有校验更新文件的公钥，无法确认下载的文件，已将其删除。");
            break;
        case Check::NoSignature:
            sentence = QStringLiteral("更新服务器没有提供更新文件的签名，无法确认下载的文件，已将其删除。");
            break;
        case Check::BadSignature:
        case Check::Valid:
            sentence = QStringLiteral("下载的更新文件没有通过签名校验，已将其删除。");
            break;
        }
        return {Ending::Rejected, sentence + notUpdated};
    }

    context_.log.add(QStringLiteral(" --- 准备更新文件..."));
    context_.saveLog();
    const QString scriptPath = folder.filePath(UpdateScript::fileName());
    try {
        UpdateScript::write(scriptPath,
                            UpdateScript::text(settings_.executablePath, QCoreApplication::applicationPid()));
    } catch (const std::exception& error) {
        return fileFailure(QStringLiteral("无法写入更新脚本 %1"), scriptPath, QString::fromUtf8(error.what()));
    }
    MessageDelay::wait(500);
    context_.startScript(scriptPath);
    context_.closeConnection();
    return {Ending::Started, QStringLiteral("更新文件已下载并通过校验。程序将在几秒钟后自动关闭，并启动新版本。")};
}

OnlineUpdate::Check OnlineUpdate::verification(const QString& downloadPath) const
{
    // Without a key there is nothing to check against: not even the signature is fetched.
    if (settings_.publicKeyHex.trimmed().isEmpty())
        return Check::NoKey;
    QBuffer signature;
    signature.open(QIODevice::WriteOnly);
    try {
        const int signatureStatus =
            UpdateHttpClient(settings_.connectTimeout, settings_.stallTimeout)
                .get(settings_.updateUrl + QStringLiteral(".sig"), signature, {}, signatureLimit);
        if (signatureStatus < 200 || signatureStatus >= 300)
            return Check::NoSignature;
    } catch (const std::runtime_error&) {
        // A signature that cannot be fetched is a missing one.
        return Check::NoSignature;
    }
    return UpdateSignature::verifyFile(downloadPath, signature.data(), settings_.publicKeyHex) ? Check::Valid
                                                                                               : Check::BadSignature;
}

void OnlineUpdate::receiveData(std::int64_t contentLength, std::int64_t readCount, bool& abort)
{
    Q_UNUSED(abort);
    const std::int32_t total = low32(contentLength);
    const std::int32_t received = low32(readCount);
    QProgressBar* bar = context_.progressBar;
    // setMaximum alone would keep a minimum above a negative maximum; the range keeps 0 unless
    // the total is below it (-1 when no length was announced).
    bar->setRange(std::min(0, total), total);
    bar->setValue(received);
    // The download blocks the message loop; painting now keeps the progress visible.
    bar->repaint();
    progressLabel_.show(FormatByteCount(received, context_.decimalSeparator) + QStringLiteral(" / ") +
                        FormatByteCount(total, context_.decimalSeparator));
}

void OnlineUpdate::requestCompleted()
{
    context_.log.add(QStringLiteral(" --- 下载完成！"));
    context_.progressBar->hide();
    progressLabel_.restore();
}

} // namespace tevrok
