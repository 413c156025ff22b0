#pragma once

#include "maintenance/ProgressLabel.h"
#include "net/UpdateHttpClient.h"

#include <QChar>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;

namespace tevrok {

class ActivityLog;
class IniFile;

// The "在线升级" command (N14Click): downloads the published build as TEVROK.NEW, checks its
// signature, writes the replacement script and starts it; the script then ends the program and
// starts the new build. The program never exits by itself: it only closes its database
// connection and returns to its message loop.
class OnlineUpdate {
public:
    // What the command uses of the main window.
    struct Context {
        ActivityLog& log;
        QProgressBar* progressBar;     // ProgressBar1, laid over status panel 1
        QLabel* progressLabel;         // Label1 of the settings page; its caption returns at the end
        std::function<void()> saveLog; // Button5Click
        std::function<void(const QString& scriptPath)> startScript; // the shell's "open", unchecked
        std::function<void()> closeConnection;                      // ADOConnection1's close
        QChar decimalSeparator = QLatin1Char('.');                  // the user's, for the MB texts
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
    };

    // The settings the program runs with: the update location of tumbel.ini ([tevrok] updateurl,
    // by default the build's), the build's public key.
    static Settings programSettings(const IniFile& ini, const QString& executablePath);

    static inline const QString downloadFileName = QStringLiteral("TEVROK.NEW");
    // The line that follows a download the verification rejected.
    static inline const QString rejectedText = QStringLiteral(" --- 更新文件校验失败，已放弃更新");

    OnlineUpdate(Context context, Settings settings);

    // N14Click. A failed request throws the client's error (the bar stays shown, TEVROK.NEW
    // stays as far as it got); a file that cannot be made or written throws its error. A
    // download without a success status or a valid signature is deleted and logged, not thrown.
    void run();

    // NetHTTPClient1ReceiveData: the bar's range and position, and Label1's "<received> / <total>",
    // shown whole until the download ends or fails. The counts' low 32 bits are used.
    void receiveData(std::int64_t contentLength, std::int64_t readCount, bool& abort);
    // NetHTTPClient1RequestCompleted: logs the end of the download, hides the bar and gives
    // Label1 its caption back.
    void requestCompleted();

    // FormResize: the progress bar's place in the status bar, given status panel 1's rectangle
    // in the status bar's coordinates: 2 pixels in from the panel's left edge, at the bar's top,
    // 4 pixels narrower than the panel, 17 pixels high.
    static QRect progressBarGeometry(const QRect& panel1);
    static constexpr int progressBarHeight = 17;

private:
    bool verified(int status, const QString& downloadPath) const;

    Context context_;
    Settings settings_;
    ProgressLabel progressLabel_;
};

} // namespace tevrok
