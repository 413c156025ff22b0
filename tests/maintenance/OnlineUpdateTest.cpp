// The online update against a local update server: a signed download is kept and the script
// written and started; every other download is thrown away; a failed request stops the command.
#include "maintenance/OnlineUpdate.h"

#include "fixtures/LoopbackServer.h"
#include "log/ActivityLog.h"
#include "maintenance/UpdateScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <stdexcept>

using tevrok::ActivityLog;
using tevrok::OnlineUpdate;
using tevrok::testing::LoopbackServer;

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

// Holds the log, the widgets and the server that an update works with. A test prepares the server
// and its address, calls run(), and then checks the files, the log, the label and the steps
// recorded by the callbacks.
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

    // Needs settings.updateUrl to be set first, by serve() or by the test. Exceptions from the
    // update pass through to the caller.
    void run()
    {
        OnlineUpdate::Context context{log, &bar, &label, {}, {}, {}, QLatin1Char('.')};
        // What the disk and the log hold is recorded at the moment of the call, because after the
        // run it could no longer be told whether the script came before or after the save.
        context.saveLog = [this] {
            steps << QStringLiteral("save");
            scriptAtSave = QFile::exists(scriptPath());
            logAtSave = logTexts();
            savedAt = std::chrono::steady_clock::now();
        };
        // Only reads the script and never executes it: its kill line names the process running
        // these tests.
        context.startScript = [this](const QString& path) {
            steps << QStringLiteral("start ") + path;
            scriptAtStart = readFile(path);
            startedAt = std::chrono::steady_clock::now();
        };
        context.closeConnection = [this] { steps << QStringLiteral("close"); };
        OnlineUpdate(context, settings).run();
    }

    // The log's lines without their timestamps.
    QStringList logTexts() const
    {
        QStringList texts;
        // A timestamp such as "2023-12-19 08:00:06.005" has 23 characters. The space after it
        // stays, which is why the expected texts begin with one.
        for (const QString& line : log.lines())
            texts << line.mid(23);
        return texts;
    }
    QString downloadPath() const { return folder.filePath(QStringLiteral("TEVROK.NEW")); }
    QString scriptPath() const { return folder.filePath(QStringLiteral("run.sh")); }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        // Gives an empty array for a missing file as well as for an empty one, so tests that care
        // check the file's existence separately.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Returns the widget so that a member initialiser can create and place it in one expression.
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
        // The same rectangle the label is given when the fixture creates it; change both together.
        EXPECT_EQ(label.geometry(), QRect(7, 30, 80, 17));
        // A widget's children are listed in stacking order, the topmost last. The edit is created
        // after the label and so begins above it.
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
    LoopbackServer server;
    OnlineUpdate::Settings settings;
    QPlainTextEdit memo;
    QTimer timer4;
    QTimer timer5;
    // Uses the memo, the timers and the folder, so it must stay declared after them.
    ActivityLog log{&memo, &timer4, &timer5, folder.filePath(QStringLiteral("log"))};
    QProgressBar bar;
    // Label1 of the settings page and the address edit beside it, placed as the page places them.
    QWidget page;
    // The page owns the label and the edit and deletes them as its children, so both are
    // references and are not deleted here. The page has to be declared first.
    QLabel& label = *placed(new QLabel(QStringLiteral("报送地址："), &page), QRect(7, 30, 80, 17));
    QLineEdit& edit = *placed(new QLineEdit(QStringLiteral("http://127.0.0.1:9990/"), &page), QRect(88, 27, 593, 23));

    QStringList steps;
    // Starts out as the value a test hopes for, so it means something only together with steps,
    // which shows that the save took place.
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
    writeDownload("an earlier, unfinished download");
    serve(200, newBuild, publisher.sign(newBuild));

    run();

    // Equality also shows that nothing of the earlier file is left in front of or behind the new
    // bytes.
    EXPECT_EQ(readFile(downloadPath()).toStdString(), newBuild);
    EXPECT_EQ(logTexts(), QStringList({started, completed, preparing}));
    EXPECT_TRUE(bar.isHidden());
    expectCaptionBack();

    // The log is saved with its last line and before the script exists; the script is started
    // half a second later, then the connection is closed.
    EXPECT_EQ(steps,
              QStringList({QStringLiteral("save"), QStringLiteral("start ") + scriptPath(), QStringLiteral("close")}));
    EXPECT_FALSE(scriptAtSave);
    EXPECT_EQ(logAtSave.value(logAtSave.size() - 1), preparing);
    // The wait is half a second; 10 ms are allowed for the coarseness of timers.
    EXPECT_GE(startedAt - savedAt, std::chrono::milliseconds(490));

    const QStringList script = QString::fromUtf8(scriptAtStart).split(QLatin1Char('\n'));
    // Only the first seven lines are compared, so whatever follows them in the script is not
    // checked here.
    EXPECT_EQ(script.mid(0, 7),
              QStringList({QStringLiteral("#!/bin/sh"), QStringLiteral("sleep 2"),
                           QStringLiteral("kill -s KILL %1").arg(QCoreApplication::applicationPid()),
                           QStringLiteral("cp -f tevrok tevrok.old"), QStringLiteral("cp -f TEVROK.NEW tevrok"),
                           QStringLiteral("chmod +x tevrok"), QStringLiteral("exec '/opt/Tevrok/tevrok'")}));
    // One request for the file and one for its signature.
    EXPECT_EQ(server.requests().size(), 2u);
}

struct RejectionCase {
    const char* name;
    int status;
    // The signature served: 'v' valid, 's' by another key, 'o' of other content, 't' truncated,
    // 'n' none (404).
    char signature;
    bool keyInBuild;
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
        // Made with the right key but over the content without its first byte, so only the check
        // against the actual bytes can refuse it.
        signature = publisher.sign(newBuild.substr(1));
        break;
    case 't':
        // One byte short of the 64 a signature has.
        signature = publisher.sign(newBuild).substr(0, 63);
        break;
    // The signature stays empty, which makes serve() answer that request with 404.
    default:
        break;
    }
    // With no key nothing can be verified, so even a correctly signed download must be refused.
    if (!c.keyInBuild)
        settings.publicKeyHex.clear();
    serve(c.status, newBuild, signature);

    run();

    EXPECT_FALSE(QFile::exists(downloadPath()));
    EXPECT_FALSE(QFile::exists(scriptPath()));
    // The completed line still appears: the transfer ends before its result is judged, and that
    // holds for the 404 page too.
    EXPECT_EQ(logTexts(), QStringList({started, completed, OnlineUpdate::rejectedText}));
    // No save, no script start and no closing of the connection: a rejected download leaves the
    // program running as before.
    EXPECT_TRUE(steps.isEmpty()) << steps.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(bar.isHidden());
    expectCaptionBack();
}

INSTANTIATE_TEST_SUITE_P(Downloads, OnlineUpdateRejection,
                         ::testing::Values(RejectionCase{"SignedByAnotherKey", 200, 's', true},
                                           RejectionCase{"SignatureOfOtherContent", 200, 'o', true},
                                           RejectionCase{"TruncatedSignature", 200, 't', true},
                                           RejectionCase{"MissingSignature", 200, 'n', true},
                                           // A signed error page is still no update.
                                           RejectionCase{"NotFound", 404, 'v', true},
                                           RejectionCase{"BuildWithoutKey", 200, 'v', false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnlineUpdateTest, RefusedConnectionLeavesTheBarShownAndNoScript)
{
    writeDownload("an earlier download");
    // The server is started only to obtain an address and then stopped, so the connection is
    // refused at a port that was just in use.
    server.start();
    settings.updateUrl = QString::fromStdString(server.url("/tumbel/Tevrok.exe"));
    server.stop();

    EXPECT_THROW(run(), std::runtime_error);

    EXPECT_FALSE(bar.isHidden());
    EXPECT_FALSE(QFile::exists(scriptPath()));
    EXPECT_TRUE(QFile::exists(downloadPath()));
    // The file exists but is empty: the earlier download is cleared before the connection is
    // tried, so a failure cannot leave old bytes that look like a new build.
    EXPECT_TRUE(readFile(downloadPath()).isEmpty());
    EXPECT_EQ(logTexts(), QStringList({started}));
    EXPECT_TRUE(steps.isEmpty());
}

// The body breaks off after its first part: the client fails with the text shown.
TEST_F(OnlineUpdateTest, ABrokenDownloadGivesTheLabelItsCaptionBack)
{
    server.server().Get("/tumbel/Tevrok.exe", [](const httplib::Request&, httplib::Response& response) {
        // The full 200000 bytes are announced, but only the first call delivers, 65536 of them.
        // The next call has an offset above 0 and returns false, which ends the response early.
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
    // A widget that is not on screen gets no paint events, so the page must be exposed before the
    // download starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    PaintedTexts painted(label);

    EXPECT_THROW(run(), std::runtime_error);

    // Painted whole while the download ran.
    EXPECT_TRUE(painted.texts.contains(QStringLiteral("64 KB / 195 KB")))
        << painted.texts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(painted.wholeEachTime);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(logTexts(), QStringList({started}));
    expectCaptionBack();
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

TEST(OnlineUpdateGeometry, BarLiesOverStatusPanelOne)
{
    // The bar is inset by 2 pixels on the left and right: 403 + 2 = 405 and 400 - 4 = 396. It
    // begins 2 pixels higher, at 0, and keeps the height of 17.
    EXPECT_EQ(OnlineUpdate::progressBarGeometry(QRect(403, 2, 400, 17)), QRect(405, 0, 396, 17));
}

} // namespace
