// The online update against a local update server: a signed download is kept and the script
// written and started; every other download is thrown away; a failed request stops the command.
// Each ending hides the progress bar and tells the operator in one box what happened.
#include "maintenance/OnlineUpdate.h"

#include "fixtures/FileSizeLimit.h"
#include "fixtures/LoopbackServer.h"
#include "fixtures/RawAnswerServer.h"
#include "fixtures/ScriptedDialogs.h"
#include "log/ActivityLog.h"
#include "maintenance/UpdateScript.h"
#include "platform/FileReplacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tevrok::ActivityLog;
using tevrok::OnlineUpdate;
using tevrok::testing::LoopbackServer;
using tevrok::testing::RawAnswerServer;
using tevrok::testing::ScriptedDialogs;
using Ending = OnlineUpdate::Ending;

namespace {

// An Ed25519 key pair derived from one byte, so every run has the same keys and signatures.
struct KeyPair {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};

    explicit KeyPair(unsigned char seedByte)
    {
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(seedByte);
        // sodium_init gives 0 the first time, 1 when already initialised and a negative number on
        // failure, so both 0 and 1 pass. It has to come before the other libsodium calls.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
    }
    QString publicHex() const
    {
        // Two hex digits for each key byte and one place for the terminating zero, which
        // sodium_bin2hex writes itself.
        std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> hex{};
        sodium_bin2hex(hex.data(), hex.size(), publicKey.data(), publicKey.size());
        return QString::fromLatin1(hex.data());
    }
    std::string sign(const std::string& message) const
    {
        std::string signature(crypto_sign_BYTES, '\0');
        // The length output may be null because a detached signature has the fixed size
        // crypto_sign_BYTES, already allocated above.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secretKey.data());
        return signature;
    }
};

// The update is given the public half of this pair; the other pair only makes signatures that must
// be refused.
const KeyPair publisher(0x11);
const KeyPair stranger(0x22);

// A fixed pattern of 200000 bytes. i * 31 alone would repeat every 256 bytes; adding i / 97 shifts
// it, so a lost or swapped block shows. Byte 97 is (3007 + 1) & 0xff = 192. Zero bytes occur, the
// first one included, so the content must be handled by length and not as a C string.
const std::string newBuild = [] {
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 97) & 0xff);
    return bytes;
}();

// The texts a label paints, and whether it was wide enough for each of them.
class PaintedTexts : public QObject {
public:
    // Keeps a reference, so the label must outlive this object.
    explicit PaintedTexts(QLabel& label) : label_(label) { label.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &label_ && event->type() == QEvent::Paint) {
            // The filter sees the event before the label does, so this is the text about to be
            // painted.
            texts << label_.text();
            // Once false it stays false. It is also true when nothing was painted, so a test must
            // check the recorded texts as well.
            wholeEachTime = wholeEachTime && label_.width() >= label_.sizeHint().width();
        }
        // False passes the event on; true would keep the label from painting at all.
        return false;
    }
    QStringList texts;
    bool wholeEachTime = true;

private:
    QLabel& label_;
};

class OnlineUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        settings.publicKeyHex = publisher.publicHex();
        settings.executablePath = QStringLiteral("/opt/Tevrok/tevrok");
        settings.folder = folder.path();
        settings.connectTimeout = std::chrono::seconds(5);
        settings.stallTimeout = std::chrono::seconds(5);
    }

    // Serves the file at /tumbel/Tevrok.exe with this status, and its signature unless it is empty.
    void serve(int status, const std::string& file, const std::string& signature)
    {
        // The handlers capture by value, which copies the strings behind the references: a
        // signature passed as a temporary is gone before the request arrives.
        server.server().Get("/tumbel/Tevrok.exe", [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(file, "application/octet-stream");
        });
        server.server().Get("/tumbel/Tevrok.exe.sig", [=](const httplib::Request&, httplib::Response& response) {
            // The status argument applies to the file alone. The signature is answered normally,
            // or with a 404 and a short text when it is empty.
            if (signature.empty()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
            } else {
                response.set_content(signature, "application/octet-stream");
            }
        });
        server.start();
        settings.updateUrl = QString::fromStdString(server.url("/tumbel/Tevrok.exe"));
    }

    OnlineUpdate::Result run()
    {
        OnlineUpdate::Context context{log, &bar, &label, {}, {}, {}, QLatin1Char('.')};
        context.cancelButton = &cancelButton;
        context.showOutcome = [this](const QString& text, bool warning) {
            outcomes << (warning ? QStringLiteral("! ") : QStringLiteral("  ")) + text;
        };
        context.saveLog = [this] {
            steps << QStringLiteral("save");
            scriptAtSave = QFile::exists(scriptPath());
            logAtSave = logTexts();
            savedAt = std::chrono::steady_clock::now();
        };
        context.startScript = [this](const QString& path) {
            steps << QStringLiteral("start ") + path;
            scriptAtStart = readFile(path);
            startedAt = std::chrono::steady_clock::now();
            return scriptStarts;
        };
        context.closeConnection = [this] { steps << QStringLiteral("close"); };
        return OnlineUpdate(context, settings).run();
    }

    // The command ended with one box, an error box unless the update was started, whose text begins
    // with the sentence that names the ending; the bar is gone and the label has its caption.
    void expectEnding(const OnlineUpdate::Result& result, Ending ending, const QString& sentence)
    {
        EXPECT_EQ(result.ending, ending);
        ASSERT_EQ(dialogs.shown.size(), 1);
        const ScriptedDialogs::Shown& box = dialogs.shown.front();
        EXPECT_EQ(box.text, result.message);
        EXPECT_TRUE(box.text.startsWith(sentence)) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(ending == Ending::Started ? "新版本" : "程序没有更新。")))
            << box.text.toStdString();
        EXPECT_EQ(box.icon,
                  ending == Ending::Started ? tevrok::Dialogs::Icon::Information : tevrok::Dialogs::Icon::Error);
        EXPECT_EQ(box.buttons, tevrok::Dialogs::Buttons::Ok);
        EXPECT_TRUE(bar.isHidden());
        expectCaptionBack();
    }
    // The library's or the system's own text stands under the program's sentence.
    static void expectDetail(const OnlineUpdate::Result& result, const char* libraryText)
    {
        const qsizetype at = result.message.indexOf(QStringLiteral("详细信息："));
        ASSERT_GT(at, 0) << result.message.toStdString();
        EXPECT_TRUE(result.message.mid(at).contains(QString::fromUtf8(libraryText), Qt::CaseInsensitive))
            << result.message.toStdString();
    }

    // The log's lines without their timestamps.
    QStringList logTexts() const
    {
        QStringList texts;
        for (const QString& line : log.lines())
            texts << line.mid(23);
        return texts;
    }
    QString downloadPath() const { return folder.filePath(QStringLiteral("TEVROK.NEW")); }
    // What the command left in the update's folder, hidden files too (the log's folder aside).
    QStringList leftInFolder() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static QString singleLine(QString text) { return text.replace(u'\n', u' '); }
    QString scriptPath() const { return folder.filePath(QStringLiteral("run.sh")); }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    template <class Widget> static Widget* placed(Widget* widget, const QRect& geometry)
    {
        widget->setGeometry(geometry);
        return widget;
    }
    // Whether the label is stacked above the edit beside it.
    bool labelAboveEdit() const { return page.children().indexOf(&label) > page.children().indexOf(&edit); }
    // The label shows its caption where the page put it, below the edit.
    void expectCaptionBack() const
    {
        EXPECT_EQ(label.text(), QStringLiteral("报送地址："));
        EXPECT_EQ(label.geometry(), QRect(7, 30, 80, 17));
        EXPECT_FALSE(labelAboveEdit());
        EXPECT_FALSE(label.autoFillBackground());
    }

    // Leaves a file where the download goes, to show what becomes of an earlier one.
    void writeDownload(const QByteArray& bytes)
    {
        QFile file(downloadPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    LoopbackServer server;
    OnlineUpdate::Settings settings;
    QPlainTextEdit memo;
    QTimer autoSaveTimer;
    QTimer idleCloseTimer;
    ActivityLog log{&memo, &autoSaveTimer, &idleCloseTimer, folder.filePath(QStringLiteral("log"))};
    QProgressBar bar;
    // The address's caption on the settings page and the address edit beside it, placed as the page places them.
    QWidget page;
    QLabel& label = *placed(new QLabel(QStringLiteral("报送地址："), &page), QRect(7, 30, 80, 17));
    QLineEdit& edit = *placed(new QLineEdit(QStringLiteral("http://127.0.0.1:9990/"), &page), QRect(88, 27, 593, 23));

    QPushButton cancelButton{QStringLiteral("取消")};
    // What the result panel was given, "! " before a warning.
    QStringList outcomes;
    QStringList steps;
    // Whether the system starts the script.
    bool scriptStarts = true;
    bool scriptAtSave = false;
    QStringList logAtSave;
    QByteArray scriptAtStart;
    std::chrono::steady_clock::time_point savedAt;
    std::chrono::steady_clock::time_point startedAt;
};

const QString started = QStringLiteral(" --- 开始下载...");
const QString completed = QStringLiteral(" --- 下载完成！");
const QString preparing = QStringLiteral(" --- 准备更新文件...");

TEST_F(OnlineUpdateTest, SignedDownloadIsKeptAndTheScriptStarted)
{
    writeDownload("an earlier download");
    // And what a download ended by a kill in the middle left beside it.
    const pid_t killed = ::fork();
    if (killed == 0) {
        tevrok::platform::FileReplacement(tevrok::platform::OwnFile(folder.path().toStdString(), "TEVROK.NEW"))
            .write([](const tevrok::platform::FileReplacement::Put& put) {
                put("half a build");
                ::_exit(0);
            });
        ::_exit(1);
    }
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    ASSERT_EQ(leftInFolder().size(), 2);
    serve(200, newBuild, publisher.sign(newBuild));

    const OnlineUpdate::Result result = run();

    EXPECT_EQ(readFile(downloadPath()).toStdString(), newBuild);
    EXPECT_EQ(leftInFolder(), QStringList({QStringLiteral("run.sh"), QStringLiteral("TEVROK.NEW")}));
    EXPECT_EQ(logTexts(), QStringList({started, completed, preparing}));
    expectEnding(result, Ending::Started, QStringLiteral("更新文件已下载并通过校验。"));

    // The log is saved with its last line and before the script exists; the script is started
    // half a second later, then the connection is closed.
    EXPECT_EQ(steps,
              QStringList({QStringLiteral("save"), QStringLiteral("start ") + scriptPath(), QStringLiteral("close")}));
    EXPECT_FALSE(scriptAtSave);
    EXPECT_EQ(logAtSave.value(logAtSave.size() - 1), preparing);
    EXPECT_GE(startedAt - savedAt, std::chrono::milliseconds(490));

    // The script of the running program, which it ends by its process number.
    EXPECT_EQ(QString::fromUtf8(scriptAtStart), tevrok::UpdateScript::posixText(QStringLiteral("/opt/Tevrok/tevrok"),
                                                                                QCoreApplication::applicationPid()));
    EXPECT_EQ(server.requests().size(), 2u);
}

// A script the system does not start would leave the operator waiting for a restart that never
// comes: the command says so, and the connection stays open.
TEST_F(OnlineUpdateTest, AScriptThatCannotBeStartedIsSaid)
{
    serve(200, newBuild, publisher.sign(newBuild));
    scriptStarts = false;
    const OnlineUpdate::Result result = run();
    expectEnding(result, Ending::FileFailed,
                 QStringLiteral("无法启动更新脚本 %1。").arg(QDir::toNativeSeparators(scriptPath())));
    EXPECT_EQ(steps, QStringList({QStringLiteral("save"), QStringLiteral("start ") + scriptPath()}))
        << "the connection stays open";
    EXPECT_EQ(logTexts().last(), QStringLiteral(" --- 更新失败：") + singleLine(result.message));
}

struct RejectionCase {
    const char* name;
    int status;
    // The signature served: 'v' valid, 's' by another key, 'o' of other content, 't' truncated,
    // 'n' none (404).
    char signature;
    bool keyInBuild;
    Ending ending;
    const char* sentence;
};

// Reuses the whole update fixture and adds the case as a parameter.
class OnlineUpdateRejection : public OnlineUpdateTest, public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(OnlineUpdateRejection, DeletesTheDownloadAndWritesNoScript)
{
    const RejectionCase& c = GetParam();
    std::string signature;
    switch (c.signature) {
    case 'v':
        signature = publisher.sign(newBuild);
        break;
    case 's':
        signature = stranger.sign(newBuild);
        break;
    case 'o':
        signature = publisher.sign(newBuild.substr(1));
        break;
    case 't':
        signature = publisher.sign(newBuild).substr(0, 63);
        break;
    default:
        break;
    }
    if (!c.keyInBuild)
        settings.publicKeyHex.clear();
    serve(c.status, newBuild, signature);

    const OnlineUpdate::Result result = run();

    EXPECT_FALSE(QFile::exists(downloadPath()));
    EXPECT_FALSE(QFile::exists(scriptPath()));
    EXPECT_EQ(logTexts(), QStringList({started, completed, OnlineUpdate::rejectedText}));
    EXPECT_TRUE(steps.isEmpty()) << steps.join(QLatin1Char(',')).toStdString();
    expectEnding(result, c.ending, QString::fromUtf8(c.sentence));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, OnlineUpdateRejection,
    ::testing::Values(
        RejectionCase{"SignedByAnotherKey", 200, 's', true, Ending::Rejected,
                      "下载的更新文件没有通过签名校验，已将其删除。"},
        RejectionCase{"SignatureOfOtherContent", 200, 'o', true, Ending::Rejected,
                      "下载的更新文件没有通过签名校验，已将其删除。"},
        RejectionCase{"TruncatedSignature", 200, 't', true, Ending::Rejected,
                      "下载的更新文件没有通过签名校验，已将其删除。"},
        RejectionCase{"MissingSignature", 200, 'n', true, Ending::Rejected, "更新服务器没有提供更新文件的签名"},
        // A signed error page is still no update.
        RejectionCase{"NotFound", 404, 'v', true, Ending::Refused, "更新服务器拒绝了下载请求（HTTP 状态 404）。"},
        RejectionCase{"ServerError", 500, 'v', true, Ending::Refused, "更新服务器拒绝了下载请求（HTTP 状态 500）。"},
        RejectionCase{"BuildWithoutKey", 200, 'v', false, Ending::Rejected, "本程序没有校验更新文件的公钥"}),
    [](const auto& info) { return std::string(info.param.name); });

// Requests that bring no complete answer: the command stops, leaves no TEVROK.NEW (neither the
// earlier one nor a part of this one) and no script, and says why, in the box and in the log.
struct RequestFailureCase {
    const char* name;
    // How the update location answers.
    enum class Server { Closed, StallsAfterFirstPart, NotHttp } server;
    const char* cause; // in the client's sentence
    const char* libraryText;
};

const QString downloadFailed = QStringLiteral("下载更新失败，程序没有更新。");

class OnlineUpdateRequestFailure : public OnlineUpdateTest, public ::testing::WithParamInterface<RequestFailureCase> {};

TEST_P(OnlineUpdateRequestFailure, StopsAndSaysWhy)
{
    const RequestFailureCase& c = GetParam();
    writeDownload("an earlier download");
    std::atomic<bool> released{false};
    switch (c.server) {
    case RequestFailureCase::Server::Closed:
        server.start();
        settings.updateUrl = QString::fromStdString(server.url("/tumbel/Tevrok.exe"));
        server.stop();
        break;
    case RequestFailureCase::Server::StallsAfterFirstPart:
        server.server().Get("/tumbel/Tevrok.exe", [&released](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(newBuild.size(), "application/octet-stream",
                                          [&released](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                  sink.write(newBuild.data(), 65536);
                                                  return true;
                                              }
                                              for (int i = 0; i < 1000 && !released; ++i)
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                              return false;
                                          });
        });
        server.start();
        settings.updateUrl = QString::fromStdString(server.url("/tumbel/Tevrok.exe"));
        settings.stallTimeout = std::chrono::seconds(1);
        break;
    case RequestFailureCase::Server::NotHttp:
        settings.updateUrl = QStringLiteral("ftp://127.0.0.1/tumbel/Tevrok.exe");
        break;
    }

    const OnlineUpdate::Result result = run();
    // The stalled answer ends here, while the flag it waits on still exists.
    released = true;
    server.stop();

    expectEnding(result, Ending::RequestFailed, downloadFailed);
    EXPECT_TRUE(result.message.contains(QString::fromUtf8(c.cause))) << result.message.toStdString();
    expectDetail(result, c.libraryText);
    EXPECT_FALSE(QFile::exists(scriptPath()));
    EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(u' ').toStdString();
    EXPECT_EQ(logTexts(), QStringList({started, QStringLiteral(" --- 更新失败：") + singleLine(result.message)}));
    EXPECT_TRUE(steps.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OnlineUpdateRequestFailure,
    ::testing::Values(RequestFailureCase{"NoServer", RequestFailureCase::Server::Closed, "：连接被拒绝", "127.0.0.1"},
                      RequestFailureCase{"Stalled", RequestFailureCase::Server::StallsAfterFirstPart, "：等待超时",
                                         "1 秒内没有收到数据"},
                      RequestFailureCase{"NotHttp", RequestFailureCase::Server::NotHttp, "：地址格式不正确", "ftp"}),
    [](const auto& info) { return std::string(info.param.name); });

// The body breaks off after its first part: its progress was painted whole while it came, and
// the command says the download was cut.
TEST_F(OnlineUpdateTest, ABrokenDownloadIsToldAsCut)
{
    server.server().Get("/tumbel/Tevrok.exe", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(newBuild.size(), "application/octet-stream",
                                      [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset > 0)
                                              return false;
                                          sink.write(newBuild.data(), 65536);
                                          return true;
                                      });
    });
    server.start();
    settings.updateUrl = QString::fromStdString(server.url("/tumbel/Tevrok.exe"));
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    PaintedTexts painted(label);

    const OnlineUpdate::Result result = run();

    EXPECT_TRUE(painted.texts.contains(QStringLiteral("64 KB / 195 KB")))
        << painted.texts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(painted.wholeEachTime);
    expectEnding(result, Ending::RequestFailed, downloadFailed);
    EXPECT_TRUE(result.message.contains(QStringLiteral("：连接中断。"))) << result.message.toStdString();
    EXPECT_TRUE(leftInFolder().isEmpty()) << "no part of it stays";
    EXPECT_EQ(logTexts(), QStringList({started, QStringLiteral(" --- 更新失败：") + singleLine(result.message)}));
}

// The files the command writes: TEVROK.NEW that cannot be deleted or written, a script that
// cannot be written. The box names the file, with the system's text below.
struct FileFailureCase {
    const char* name;
    enum class Obstacle { FolderAtDownload, FullDisk, FolderAtScript } obstacle;
    const char* sentence; // %1: the file's path
    const char* detail;   // the system's text, under the sentence
};

class OnlineUpdateFileFailure : public OnlineUpdateTest, public ::testing::WithParamInterface<FileFailureCase> {};

TEST_P(OnlineUpdateFileFailure, NamesTheFile)
{
    const FileFailureCase& c = GetParam();
    serve(200, newBuild, publisher.sign(newBuild));
    QString path = downloadPath();
    if (c.obstacle == FileFailureCase::Obstacle::FolderAtDownload) {
        ASSERT_TRUE(QDir().mkpath(downloadPath() + QStringLiteral("/inside")));
    }
    if (c.obstacle == FileFailureCase::Obstacle::FolderAtScript) {
        path = scriptPath();
        ASSERT_TRUE(QDir().mkpath(scriptPath() + QStringLiteral("/inside")));
    }

    OnlineUpdate::Result result{Ending::Started, {}};
    if (c.obstacle == FileFailureCase::Obstacle::FullDisk) {
        const FileSizeLimit fullDisk(16);
        result = run();
    } else {
        result = run();
    }

    expectEnding(result, Ending::FileFailed, QString::fromUtf8(c.sentence).arg(QDir::toNativeSeparators(path)));
    expectDetail(result, c.detail);
    // The script is neither started nor is the connection closed.
    EXPECT_FALSE(steps.contains(QStringLiteral("close")));
    EXPECT_EQ(steps.isEmpty(), c.obstacle != FileFailureCase::Obstacle::FolderAtScript);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OnlineUpdateFileFailure,
    ::testing::Values(FileFailureCase{"FolderAtDownload", FileFailureCase::Obstacle::FolderAtDownload,
                                      "无法删除上次下载的更新文件 %1：这是一个文件夹，不是文件。", "directory"},
                      FileFailureCase{"FullDisk", FileFailureCase::Obstacle::FullDisk,
                                      "无法写入更新文件 %1：文件超出了磁盘或系统允许的大小。", "too large"},
                      FileFailureCase{"FolderAtScript", FileFailureCase::Obstacle::FolderAtScript,
                                      "无法写入更新脚本 %1。", "directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that accepts and never answers: the window's events go on during the download (its
// timers fire, the 取消 button works), 取消 ends it at once, and the ending is logged and shown
// in the result panel without a box; nothing is left in the folder.
TEST_F(OnlineUpdateTest, TheWindowGoesOnDuringTheDownloadAndCancelEndsIt)
{
    const RawAnswerServer silent({}, std::chrono::seconds(30));
    settings.updateUrl = QString::fromStdString(silent.url("/tumbel/Tevrok.exe"));
    settings.stallTimeout = std::chrono::seconds(60);
    int ticks = 0;
    QTimer everyTenth;
    QObject::connect(&everyTenth, &QTimer::timeout, [&] { ++ticks; });
    everyTenth.start(100);
    bool buttonShown = false;
    QTimer::singleShot(700, [&] {
        buttonShown = cancelButton.isVisible();
        cancelButton.click();
    });
    const auto started = std::chrono::steady_clock::now();

    const OnlineUpdate::Result result = run();

    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_GE(ticks, 5) << "the window's timers went on";
    EXPECT_TRUE(buttonShown);
    EXPECT_EQ(result.ending, Ending::Cancelled);
    EXPECT_TRUE(dialogs.shown.empty()) << "the operator's own cancel needs no box";
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(cancelButton.isHidden());
    EXPECT_EQ(logTexts(), QStringList({::started, QStringLiteral(" --- 下载已取消，程序没有更新")}));
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("! 下载已取消，程序没有更新。")}));
    EXPECT_TRUE(leftInFolder().isEmpty());
    EXPECT_TRUE(steps.isEmpty());
}

// The download is bounded: a build announced longer than the longest one taken is refused
// before a byte is written, one that goes on past it is cut there, and one that trickles in
// ends at the total time. No part of it stays.
TEST_F(OnlineUpdateTest, ADownloadPastItsSizeOrTimeEndsAndLeavesNothing)
{
    server.server().Get("/announced", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(newBuild, "application/octet-stream");
    });
    server.server().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            return sink.write(newBuild.data(), 65536);
        });
    });
    server.server().Get("/drip", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(newBuild.size(), "application/octet-stream",
                                      [](size_t offset, size_t, httplib::DataSink& sink) {
                                          std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                          return sink.write(newBuild.data() + offset, 1);
                                      });
    });
    server.start();
    const struct {
        const char* path;
        const char* detail;
    } cases[] = {
        {"/announced", "服务器宣布的内容长度 200000 字节超过预期的长度（最多 100000 字节）"},
        {"/endless", "下载的内容超过预期的长度（最多 100000 字节）"},
        {"/drip", "下载在 2 秒内没有完成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs.shown.clear();
        settings.updateUrl = QString::fromStdString(server.url(c.path));
        settings.maxDownloadBytes = std::strcmp(c.path, "/drip") == 0 ? 1000000 : 100000;
        settings.totalTimeout = std::chrono::seconds(2);
        const OnlineUpdate::Result result = run();
        expectEnding(result, Ending::RequestFailed, downloadFailed);
        expectDetail(result, c.detail);
        EXPECT_TRUE(leftInFolder().isEmpty()) << leftInFolder().join(u' ').toStdString();
    }
}

// Someone who may write the folder puts a link at TEVROK.NEW to a file of someone else's, or to
// a name not yet taken in a folder of someone else's: the download never goes through it. The
// link is replaced by the download of the program's own, whatever the download's fate; the file
// it named keeps its bytes, and no file appears where it pointed.
TEST_F(OnlineUpdateTest, ALinkAtTheDownloadsNameIsNeverWrittenThrough)
{
    const struct {
        const char* name;
        bool signedBuild;
        bool targetExists;
        Ending ending;
    } cases[] = {
        {"a signed build, a link to a file", true, true, Ending::Started},
        {"a build that fails its check, a link to a file", false, true, Ending::Rejected},
        {"a signed build, a link to a name not taken", true, false, Ending::Started},
    };
    serve(200, newBuild, publisher.sign(newBuild));
    QTemporaryDir elsewhere;
    const QString rootsFile = elsewhere.filePath(QStringLiteral("root-only"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.shown.clear();
        steps.clear();
        QFile::remove(downloadPath());
        QFile::remove(rootsFile);
        if (c.targetExists) {
            QFile file(rootsFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("root's own");
        }
        ASSERT_TRUE(QFile::link(rootsFile, downloadPath()));
        settings.publicKeyHex = c.signedBuild ? publisher.publicHex() : stranger.publicHex();
        const OnlineUpdate::Result result = run();
        EXPECT_EQ(result.ending, c.ending) << result.message.toStdString();
        if (c.targetExists) {
            EXPECT_EQ(readFile(rootsFile), QByteArray("root's own"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(rootsFile)) << "nothing made where the link pointed";
        }
        EXPECT_FALSE(QFileInfo(downloadPath()).isSymLink());
        if (c.ending == Ending::Started) {
            EXPECT_EQ(readFile(downloadPath()).toStdString(), newBuild);
        } else {
            EXPECT_FALSE(QFileInfo::exists(downloadPath()));
        }
    }
}

// The progress event's texts and the bar's range, for a download with and without an announced
// length; the label is as wide as its text until the download ends.
TEST_F(OnlineUpdateTest, ProgressShowsReceivedAndTotal)
{
    // The handler may set this to stop the transfer; the check further down shows that it does
    // not.
    bool abort = false;
    // The progress methods are called directly, with no server and empty callbacks. The comma
    // serves as decimal separator.
    OnlineUpdate update({log, &bar, &label, {}, {}, {}, QLatin1Char(',')}, settings);
    // The total comes first in the call but second in the text. 2457600 / 1048576 is 2.34375,
    // shown as 2,34.
    update.receiveData(2457600, 0, abort);
    EXPECT_EQ(label.text(), QStringLiteral("0 KB / 2,34 MB"));
    // 1025024 bytes are 1001 KB, just over the 1000 up to which KB are used, hence 0,98 MB.
    update.receiveData(2457600, 1025024, abort);
    EXPECT_EQ(label.text(), QStringLiteral("0,98 MB / 2,34 MB"));
    EXPECT_EQ(bar.maximum(), 2457600);
    EXPECT_EQ(bar.value(), 1025024);

    update.receiveData(-1, 512000, abort);
    EXPECT_EQ(label.text(), QStringLiteral("500 KB / 0 KB"));
    // A progress bar keeps its minimum no higher than its maximum, so the minimum has dropped
    // below zero as well. The check for 0 after the next call shows that it is set again.
    EXPECT_EQ(bar.maximum(), -1);

    // Only the low 32 bits of the counts count.
    update.receiveData((std::int64_t{1} << 32) + 3145728, (std::int64_t{1} << 32) + 1536, abort);
    // Without the upper bits 3145728 and 1536 remain: exactly 3 MB, and 1.5 KB, which rounds to
    // the even 2.
    EXPECT_EQ(label.text(), QStringLiteral("2 KB / 3,00 MB"));
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_FALSE(abort);

    update.receiveData(30880000, 300000, abort);
    EXPECT_EQ(label.text(), QStringLiteral("293 KB / 29,45 MB"));
    EXPECT_GE(label.width(), label.sizeHint().width());
    // The label spans x 7 to 86 and the edit begins at 88, so this longer text reaches over the
    // edit. That is why the label must be raised and filled: otherwise the edit would cover it or
    // show through.
    EXPECT_GT(label.width(), 80);
    EXPECT_EQ(label.pos(), QPoint(7, 30));
    EXPECT_TRUE(labelAboveEdit());
    EXPECT_TRUE(label.autoFillBackground());

    // The end of the request alone undoes width, stacking, background and text.
    update.requestCompleted();
    expectCaptionBack();
}

TEST(OnlineUpdateGeometry, BarLiesOverStatusPanelOneAndCancelOverTheEmptyPanelTwo)
{
    EXPECT_EQ(OnlineUpdate::progressBarGeometry(QRect(403, 2, 400, 17)), QRect(405, 0, 396, 17));
    EXPECT_EQ(OnlineUpdate::cancelButtonGeometry(QRect(806, 2, 100, 17)), QRect(808, 0, 96, 17));
}

} // namespace
