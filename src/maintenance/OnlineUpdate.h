#pragma once

#include "maintenance/ProgressLabel.h"
#include "net/UpdateHttpClient.h"

#include <QChar>
#include <QRect>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QByteArray;
class QLabel;
class QProgressBar;
class QWidget;

namespace tevrok::platform {
class OwnFile;
}

namespace tevrok {

class ActivityLog;
class IniFile;

// The "在线升级" command: downloads the published build as TEVROK.NEW, checks its signature, writes the
// replacement script and starts it; the script then ends the program and starts the new build. The
// program never exits by itself: it only closes its database connection and returns to its message
// loop.
//
// The downloads run on a thread of their own while the window goes on handling its events (its
// timers, the schedule's upload, painting), with a 取消 button beside the progress bar; they are
// bounded in size (Settings::maxDownloadBytes, before a byte is written when the server announces
// more) and in time (connecting, a stall, the whole download).
//
// However the command ends, the progress bar and the button are hidden, the progress label has
// its caption back, the ending is in the day's log and in the window's result panel
// (Context::showOutcome), and, unless the operator cancelled, the operator is shown one box that
// says, in Chinese, what happened; a library's or the system's own text, when there is one,
// follows under 详细信息.
class OnlineUpdate {
public:
    // What the command uses of the main window.
    struct Context {
        ActivityLog& log;
        QProgressBar* progressBar; // laid over status panel 1
        QLabel* progressLabel;     // the address's caption on the settings page; it returns at the end
        std::function<void()> saveLog;
        // Starts the script (platform::ScriptStart); false when it could not be started.
        std::function<bool(const QString& scriptPath)> startScript;
        std::function<void()> closeConnection;     // the connection's close
        QChar decimalSeparator = QLatin1Char('.'); // the user's, for the MB texts
        QWidget* parent = nullptr;                 // of the box that tells the ending
        // 取消, beside the progress bar: shown while the download may still be stopped.
        QAbstractButton* cancelButton = nullptr;
        // The ending's first sentence, for the window's result panel; warning unless the update
        // was started.
        std::function<void(const QString& text, bool warning)> showOutcome = {};
    };

    struct Settings {
        QString updateUrl;    // the update location; its signature lies at updateUrl + ".sig"
        QString publicKeyHex; // Ed25519 public key; empty rejects every update
        QString executablePath;
        // Where TEVROK.NEW and the script go. Empty: the process's current directory, which the
        // script inherits (the program's way).
        QString folder;
        std::chrono::seconds connectTimeout{30};
        std::chrono::seconds stallTimeout{60};
        // The whole of each download (the build, its signature), however steadily it moves.
        std::chrono::seconds totalTimeout{600};
        // The longest build taken; a longer one (or one announced longer) ends the download.
        std::int64_t maxDownloadBytes = 64 * 1024 * 1024;
    };

    // The settings the program runs with: the update location of tumbel.ini ([tevrok] updateurl,
    // by default the build's), the build's public key and its longest update.
    static Settings programSettings(const IniFile& ini, const QString& executablePath);

    static inline const QString downloadFileName = QStringLiteral("TEVROK.NEW");
    // The line that follows a download the verification rejected.
    static inline const QString rejectedText = QStringLiteral(" --- 更新文件校验失败，已放弃更新");

    // How the command ended.
    enum class Ending {
        Started,       // a verified download: the script is started and the connection closed
        RequestFailed, // no complete answer (no server, host unknown, time-out, cut off, stalled)
        Refused,       // the server answered with a status other than success
        Rejected,      // the download had no valid signature, or the build no key to check it
        FileFailed,    // TEVROK.NEW or the script could not be made or written, or the script
                       // could not be started
        Cancelled,     // the operator pressed 取消, or the program is ending
        Busy,          // another update is under way: nothing is done
    };
    struct Result {
        Ending ending;
        QString message; // the text of the box the operator was shown
    };

    OnlineUpdate(Context context, Settings settings);

    // The command; its errors are endings, told in the box, not thrown. A failed or cancelled
    // download leaves no TEVROK.NEW; one without a success status or a valid signature is
    // deleted and the rejection logged. No script is written or started and the connection
    // stays open unless the download was verified.
    Result run();

    // Data received: the bar's range and position, and the label's "<received> / <total>", shown
    // whole until the download ends or fails. The counts' low 32 bits are used.
    void receiveData(std::int64_t contentLength, std::int64_t readCount, bool& abort);
    // NetHTTPClient1RequestCompleted: logs the end of the download, hides the bar and gives the
    // label its caption back.
    void requestCompleted();

    // The progress bar's place in the status bar, given status panel 1's rectangle in the status
    // bar's coordinates: 2 pixels in from the panel's left edge, at the bar's top, 4 pixels
    // narrower than the panel, 17 pixels high.
    static QRect progressBarGeometry(const QRect& panel1);
    static constexpr int progressBarHeight = 17;
    // The 取消 button's place beside the bar: over status panel 2 (which is kept empty), as the
    // bar lies over panel 1, given panel 2's rectangle.
    static QRect cancelButtonGeometry(const QRect& panel2);

private:
    enum class Check { Valid, NoKey, NoSignature, BadSignature, Cancelled };

    Result attempt();
    void logEnding(const Result& result);
    Check verification(const QByteArray& content, std::atomic<bool>& cancel) const;
    UpdateHttpClient client() const;
    static void removeQuietly(const platform::OwnFile& file);

    Context context_;
    Settings settings_;
    ProgressLabel progressLabel_;
};

} // namespace tevrok
