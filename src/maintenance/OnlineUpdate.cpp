#include "maintenance/OnlineUpdate.h"

#include "config/BuildSettings.h"
#include "config/ProgramKeys.h"
#include "log/ActivityLog.h"
#include "maintenance/FormatByteCount.h"
#include "maintenance/UpdateScript.h"
#include "maintenance/UpdateSignature.h"
#include "runtime/MessageDelay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tevrok {

namespace {

std::runtime_error fileError(const QString& what, const QString& path, const QString& reason)
{
    return std::runtime_error(what.arg(QDir::toNativeSeparators(path), reason).toStdString());
}

std::int32_t low32(std::int64_t count)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count));
}

// A signature is a few dozen bytes; anything much longer is not one.
constexpr std::int64_t signatureLimit = 4096;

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

void OnlineUpdate::run()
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
        if (download.exists() && !download.remove())
            throw fileError(QStringLiteral("Cannot delete %1: %2"), downloadPath, download.errorString());
        // Unbuffered: every received block is on disk when the client moves on, and a failed
        // write is reported by the write itself.
        if (!download.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw fileError(QStringLiteral("Cannot open %1 for writing: %2"), downloadPath, download.errorString());
        UpdateHttpClient::Events events;
        events.receiveData = [this](std::int64_t length, std::int64_t count, bool& abort) {
            receiveData(length, count, abort);
        };
        events.requestCompleted = [this] { requestCompleted(); };
        // A failure leaves the file closed (by its destructor) on disk as far as it got, and
        // the bar where it stopped; the label gets its caption back.
        try {
            status = UpdateHttpClient(settings_.connectTimeout, settings_.stallTimeout)
                         .get(settings_.updateUrl, download, events);
        } catch (...) {
            progressLabel_.restore();
            throw;
        }
        download.close();
        if (download.error() != QFileDevice::NoError)
            throw fileError(QStringLiteral("Cannot write %1: %2"), downloadPath, download.errorString());
    }

    if (!verified(status, downloadPath)) {
        QFile::remove(downloadPath);
        context_.log.add(rejectedText);
        return;
    }

    context_.log.add(QStringLiteral(" --- 准备更新文件..."));
    context_.saveLog();
    const QString scriptPath = folder.filePath(UpdateScript::fileName());
    UpdateScript::write(scriptPath, UpdateScript::text(settings_.executablePath, QCoreApplication::applicationPid()));
    MessageDelay::wait(500);
    context_.startScript(scriptPath);
    context_.closeConnection();
}

bool OnlineUpdate::verified(int status, const QString& downloadPath) const
{
    if (status < 200 || status >= 300)
        return false;
    // Without a key there is nothing to check against: not even the signature is fetched.
    if (settings_.publicKeyHex.trimmed().isEmpty())
        return false;
    QBuffer signature;
    signature.open(QIODevice::WriteOnly);
    try {
        const int signatureStatus =
            UpdateHttpClient(settings_.connectTimeout, settings_.stallTimeout)
                .get(settings_.updateUrl + QStringLiteral(".sig"), signature, {}, signatureLimit);
        if (signatureStatus < 200 || signatureStatus >= 300)
            return false;
    } catch (const std::runtime_error&) {
        // A signature that cannot be fetched is a missing one: the update is rejected, and the
        // rejection line says so.
        return false;
    }
    return UpdateSignature::verifyFile(downloadPath, signature.data(), settings_.publicKeyHex);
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
