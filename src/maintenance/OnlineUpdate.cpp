#include "maintenance/OnlineUpdate.h"

#include "config/BuildSettings.h"
#include "config/ProgramKeys.h"
#include "log/ActivityLog.h"
#include "maintenance/FormatByteCount.h"
#include "maintenance/UpdateScript.h"
#include "maintenance/UpdateSignature.h"
#include "platform/FileReplacement.h"
#include "platform/HeldFile.h"
#include "runtime/FailureText.h"
#include "runtime/MessageDelay.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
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

// failed: a clause naming the file as %1, without a full stop.
OnlineUpdate::Result fileFailure(const QString& failed, const QString& path, FailureText::Cause cause,
                                 const QString& detail)
{
    QString sentence = failed.arg(QDir::toNativeSeparators(path));
    const QString causeText = FailureText::causeText(cause);
    if (!causeText.isEmpty())
        sentence += QStringLiteral("：") + causeText;
    return {Ending::FileFailed, withDetail(sentence + QStringLiteral("。") + notUpdated, detail)};
}

OnlineUpdate::Result fileFailure(const QString& failed, const QString& path, const platform::OwnFile::Failure& failure)
{
    return fileFailure(failed, path, FailureText::ofOwnFile(failure), QString::fromUtf8(failure.what()));
}

// The checked download, held from its check until the program ends (the update script ends it):
// on Windows nobody can write, rename or delete the file meanwhile.
std::optional<platform::HeldFile>& heldDownload()
{
    static std::optional<platform::HeldFile> held;
    return held;
}

// The device the download is written into: each piece goes on to the replacement's new file.
class PieceDevice : public QIODevice {
public:
    explicit PieceDevice(const platform::FileReplacement::Put& put) : put_(put) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (put_(std::string_view(data, std::size_t(length))))
            return length;
        setErrorString(QStringLiteral("写入失败"));
        return -1;
    }

private:
    const platform::FileReplacement::Put& put_;
};

// Runs work on a thread of its own while the window goes on handling its events (its timers and
// the schedule's upload, painting, the 取消 button), and returns once the work has ended,
// throwing what it threw. Calls the work posts come on the window's thread. When the program is
// ending meanwhile (every event loop is left), cancel is set and the work waited for.
class BesideTheWindow {
public:
    using Post = std::function<void(std::function<void()>)>;

    void run(const std::function<void(const Post& post)>& work, std::atomic<bool>& cancel)
    {
        QEventLoop loop;
        std::atomic<bool> done = false;
        std::exception_ptr failure;
        const Post post = [this](std::function<void()> call) {
            QMetaObject::invokeMethod(&guard_, std::move(call), Qt::QueuedConnection);
        };
        std::thread worker([&] {
            try {
                work(post);
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
            post([&loop] { loop.quit(); });
        });
        if (!done)
            loop.exec();
        if (!done)
            cancel = true;
        worker.join();
        // What the work posted last arrives before the caller goes on.
        QCoreApplication::sendPostedEvents(&guard_);
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // The calls posted to it are dropped with it.
    QObject guard_;
};

} // namespace

OnlineUpdate::Settings OnlineUpdate::programSettings(const IniFile& ini, const QString& executablePath)
{
    Settings settings;
    settings.updateUrl = ProgramKeys::updateUrl(ini);
    settings.publicKeyHex = QString::fromLatin1(build::updatePublicKey);
    settings.executablePath = executablePath;
    settings.maxDownloadBytes = build::updateMaxBytes;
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

QRect OnlineUpdate::cancelButtonGeometry(const QRect& panel2)
{
    return progressBarGeometry(panel2);
}

OnlineUpdate::Result OnlineUpdate::run()
{
    // One update at a time: the window goes on handling its events (and its menu) during one.
    static bool running = false;
    if (running)
        return {Ending::Busy, {}};
    running = true;
    struct Ended {
        bool& flag;
        ~Ended() { flag = false; }
    } ended{running};

    // Every ending takes the bar and the 取消 button away, a failed download's too: they would
    // otherwise stay over the schedule's status panel for the rest of the run. So does an
    // error that is not one of the update's endings (memory), which the general error display
    // then shows.
    const QPointer<QProgressBar> bar = context_.progressBar;
    const QPointer<QAbstractButton> cancelButton = context_.cancelButton;
    const auto takeBarAway = [&] {
        if (bar)
            bar->hide();
        if (cancelButton)
            cancelButton->hide();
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
    logEnding(result);
    if (context_.showOutcome)
        context_.showOutcome(result.message.section(QLatin1Char('\n'), 0, 0), result.ending != Ending::Started);
    if (result.ending == Ending::Started)
        Dialogs::current().information(context_.parent, QStringLiteral("提示"), result.message);
    else if (result.ending != Ending::Cancelled)
        Dialogs::current().message(context_.parent, QStringLiteral("错误信息"), result.message, Dialogs::Icon::Error,
                                   Dialogs::Buttons::Ok);
    return result;
}

void OnlineUpdate::logEnding(const Result& result)
{
    switch (result.ending) {
    case Ending::Started:
    case Ending::Refused:
    case Ending::Rejected:
    case Ending::Busy:
        // Logged as they came (" --- 准备更新文件...", the rejection's line).
        return;
    case Ending::Cancelled:
        context_.log.add(QStringLiteral(" --- 下载已取消，程序没有更新"));
        return;
    case Ending::RequestFailed:
    case Ending::FileFailed:
        context_.log.add(QStringLiteral(" --- 更新失败：") + result.message);
        return;
    }
}

OnlineUpdate::Result OnlineUpdate::attempt()
{
    QProgressBar* bar = context_.progressBar;
    // A download without an announced length leaves the range at -1..-1; position 0 needs 0 in it.
    bar->setMinimum(0);
    bar->setValue(0);
    bar->show();
    std::atomic<bool> cancel = false;
    QObject buttonWatch;
    if (context_.cancelButton) {
        context_.cancelButton->show();
        QObject::connect(context_.cancelButton, &QAbstractButton::clicked, &buttonWatch, [&cancel] { cancel = true; });
    }
    context_.log.add(QStringLiteral(" --- 开始下载..."));

    const QDir folder(settings_.folder.isEmpty() ? QDir::currentPath() : settings_.folder);
    const QString downloadPath = folder.filePath(downloadFileName);
    // TEVROK.NEW is the program's own file: whatever is in its place (a link someone put there)
    // goes first, and the download is written into a new file of its own beside it, made
    // exclusively and renamed over the name once complete. A failed download leaves nothing.
    const platform::OwnFile download(folder.path().toStdString(), downloadFileName.toStdString());
    heldDownload().reset();
    try {
        download.remove();
    } catch (const platform::OwnFile::Failure& failure) {
        return fileFailure(QStringLiteral("无法删除上次下载的更新文件 %1"), downloadPath, failure);
    }
    // What a download the program was ended in the middle of left beside it goes too.
    platform::FileReplacement::removeLeftovers(download);

    int status = 0;
    try {
        BesideTheWindow().run(
            [&](const BesideTheWindow::Post& post) {
                // The progress comes on the window's thread, the latest counts once per pass of
                // its event loop.
                struct Counts {
                    std::atomic<std::int64_t> length = -1;
                    std::atomic<std::int64_t> received = 0;
                    std::atomic<bool> posted = false;
                };
                auto counts = std::make_shared<Counts>();
                UpdateHttpClient::Events events;
                events.cancel = &cancel;
                events.receiveData = [this, counts, &post](std::int64_t length, std::int64_t count, bool&) {
                    counts->length = length;
                    counts->received = count;
                    if (counts->posted.exchange(true))
                        return;
                    post([this, counts] {
                        counts->posted = false;
                        bool abort = false;
                        receiveData(counts->length, counts->received, abort);
                    });
                };
                platform::FileReplacement(download).write([&](const platform::FileReplacement::Put& put) {
                    PieceDevice device(put);
                    status = client().get(settings_.updateUrl, device, events, settings_.maxDownloadBytes);
                });
            },
            cancel);
    } catch (const UpdateHttpClient::Cancelled&) {
        return {Ending::Cancelled, QStringLiteral("下载已取消，") + notUpdated};
    } catch (const platform::FileReplacement::Failure& failure) {
        return fileFailure(QStringLiteral("无法写入更新文件 %1"), downloadPath, FailureText::ofReplacement(failure),
                           QString::fromUtf8(failure.what()));
    } catch (const std::runtime_error& failure) {
        // The client's text says what failed and why.
        return {Ending::RequestFailed,
                withDetail(QStringLiteral("下载更新失败，") + notUpdated, QString::fromUtf8(failure.what()))};
    }
    requestCompleted();

    if (status < 200 || status >= 300) {
        removeQuietly(download);
        context_.log.add(rejectedText);
        return {Ending::Refused, QStringLiteral("更新服务器拒绝了下载请求（HTTP 状态 %1）。").arg(status) + notUpdated};
    }
    // The bytes checked are read through the held file, which on Windows stays held until the
    // script ends the program.
    std::optional<platform::HeldFile> held;
    std::string content;
    try {
        held.emplace(download);
        content = held->read(std::size_t(std::max<std::int64_t>(settings_.maxDownloadBytes, 0)));
    } catch (const platform::OwnFile::Failure& failure) {
        return fileFailure(QStringLiteral("无法读取更新文件 %1"), downloadPath, failure);
    }
    const Check check = verification(QByteArray::fromStdString(content), cancel);
    if (check == Check::Cancelled) {
        held.reset();
        removeQuietly(download);
        return {Ending::Cancelled, QStringLiteral("下载已取消，") + notUpdated};
    }
    if (check != Check::Valid) {
        held.reset();
        removeQuietly(download);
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
        case Check::Cancelled:
            sentence = QStringLiteral("下载的更新文件没有通过签名校验，已将其删除。");
            break;
        }
        return {Ending::Rejected, sentence + notUpdated};
    }
    // The download is no longer the operator's to stop: from here the update goes through.
    if (context_.cancelButton)
        context_.cancelButton->hide();

    context_.log.add(QStringLiteral(" --- 准备更新文件..."));
    context_.saveLog();
    const QString scriptPath = folder.filePath(UpdateScript::fileName());
    try {
        UpdateScript::write(scriptPath,
                            UpdateScript::text(settings_.executablePath, QCoreApplication::applicationPid()));
    } catch (const std::exception& error) {
        return fileFailure(QStringLiteral("无法写入更新脚本 %1"), scriptPath, FailureText::Cause::Unknown,
                           QString::fromUtf8(error.what()));
    }
    heldDownload() = std::move(held);
    MessageDelay::wait(500);
    // Without the script nothing would end the program or replace it: said, not taken for an
    // update under way.
    if (!context_.startScript(scriptPath)) {
        heldDownload().reset();
        return fileFailure(QStringLiteral("无法启动更新脚本 %1"), scriptPath, FailureText::Cause::Unknown, {});
    }
    context_.closeConnection();
    return {Ending::Started, QStringLiteral("更新文件已下载并通过校验。程序将在几秒钟后自动关闭，并启动新版本。")};
}

UpdateHttpClient OnlineUpdate::client() const
{
    return UpdateHttpClient(settings_.connectTimeout, settings_.stallTimeout, settings_.totalTimeout);
}

void OnlineUpdate::removeQuietly(const platform::OwnFile& file)
{
    try {
        file.remove();
    } catch (const platform::OwnFile::Failure&) {
        // Left for the next update, which removes it first or says why it cannot.
    }
}

OnlineUpdate::Check OnlineUpdate::verification(const QByteArray& content, std::atomic<bool>& cancel) const
{
    // Without a key there is nothing to check against: not even the signature is fetched.
    if (settings_.publicKeyHex.trimmed().isEmpty())
        return Check::NoKey;
    QByteArray signature;
    try {
        int signatureStatus = 0;
        BesideTheWindow().run(
            [&](const BesideTheWindow::Post&) {
                QBuffer buffer(&signature);
                buffer.open(QIODevice::WriteOnly);
                UpdateHttpClient::Events events;
                events.cancel = &cancel;
                signatureStatus =
                    client().get(settings_.updateUrl + QStringLiteral(".sig"), buffer, events, signatureLimit);
            },
            cancel);
        if (signatureStatus < 200 || signatureStatus >= 300)
            return Check::NoSignature;
    } catch (const UpdateHttpClient::Cancelled&) {
        return Check::Cancelled;
    } catch (const std::runtime_error&) {
        // A signature that cannot be fetched is a missing one.
        return Check::NoSignature;
    }
    return UpdateSignature::verify(content, signature, settings_.publicKeyHex) ? Check::Valid : Check::BadSignature;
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
